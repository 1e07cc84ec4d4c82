// The twenty exports of zel_dotnet.h and the three notification callbacks,
// all cdecl. Boolean results are one byte; records given by value are
// copied whole into the argument area (ByValueCalls chooses how those three
// are called), records to fill are passed by reference. Texts given as
// arguments are NUL-terminated UTF-8 bytes.
using System;
using System.Runtime.InteropServices;

namespace Zel.Dotnet
{
    internal static partial class Native
    {
        // libzel-dotnet.so on Linux, zel-dotnet.dll on Windows.
        private const string Library = "zel-dotnet";

        /// <summary>
        /// Each receives the address of its record, which lives only while
        /// the callback runs.
        /// </summary>
        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        public delegate void StatusCallback(IntPtr statusNotificationRecord);

        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        public delegate void SpectrumCallback(IntPtr spectrumNotificationRecord);

        [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
        public delegate void DetectionCallback(IntPtr detectionResultRecord);

        // ---- connection
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int zel_connect(byte[] host, byte[] port);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int zel_disconnect();

        // ---- control
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int zel_startCalibration();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.I1)]
        public static extern bool zel_abort();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int startAccuracyCheck();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int zel_acquisition_byCount(int counts);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int zel_acquisition_byDuration(long duration);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int zel_request_stop_measure();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.I1)]
        public static extern bool zel_reset_configuration();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.I1)]
        public static extern bool zel_set_logLevel(int component, int level);

        // ---- instrument characteristics and measure start
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int zel_get_characteristics(ref InstrumentCharacteristicsRecord characteristics);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int zel_set_characteristics(InstrumentCharacteristicsRecord characteristics);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int zel_start_measure(MeasureCustomDataRecord customData,
                                                   [MarshalAs(UnmanagedType.I1)] bool autoStop);

        // ---- configuration
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int zel_get_configuration(ref InstrumentConfigurationRecord configuration);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int zel_set_configuration(InstrumentConfigurationRecord configuration);

        // ---- measures
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.I1)]
        public static extern bool zel_get_lastMeasure(ref MeasureSummaryRecord measure);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.I1)]
        public static extern bool getLastMeasures(int count, [In, Out] MeasureSummaryRecord[] ids);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        [return: MarshalAs(UnmanagedType.I1)]
        public static extern bool zel_get_measure(int id, ref MeasureDetailRecord measure);

        // ---- notifications
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int zel_registerObserver(byte[] host, byte[] port, StatusCallback status,
                                                      SpectrumCallback spectrum, DetectionCallback detection);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int zel_unregisterObserver();
    }
}
