// The instrument, measure and notification records of zel_dotnet.h, laid out
// as the library lays them out: sequential, natural alignment, texts as
// pointers (blocks the library allocates with CoTaskMemAlloc on reading, or
// blocks the binding allocates on writing), flags as one byte, fixed arrays
// with the header's capacities. Field names are the header's, so that the
// layout test can match each one with its native offset.
using System;
using System.Runtime.InteropServices;

namespace Zel.Dotnet
{
    internal static partial class Native
    {
        public const int VersionCapacity = 5;
        public const int PropertyCapacity = 50;
        public const int SpectrumChannels = 8192;
        public const int DppTextCapacity = 100;
        public const int DataSetCapacity = 50;

        [StructLayout(LayoutKind.Sequential)]
        public struct SourceActivityRecord
        {
            public double sourceDecayRate;
            public long sourceActivityDate; // epoch seconds
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct VersionRecord
        {
            public IntPtr componentName;
            public IntPtr version;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct InstrumentCharacteristicsRecord
        {
            public IntPtr dppSerialNumber;
            public IntPtr serialNumber;
            public IntPtr sourceSupplier;
            public double sourceNominalDecayRate;
            public SourceActivityRecord sourceInitialActivity;
            public double resolution;
            public double angle;
            public double minDetectorTemperature;
            public double maxDetectorTemperature;
            public double minAcceleratingVoltage;
            public double maxAcceleratingVoltage;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = VersionCapacity)]
            public VersionRecord[] versions;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct PropertyRecord
        {
            public IntPtr name;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct MeasureCustomDataRecord
        {
            public int sampleType;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = PropertyCapacity)]
            public PropertyRecord[] properties;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct MeasureSummaryRecord
        {
            public int id;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct SpectrumInformationRecord
        {
            public long startDate; // epoch seconds
            public long duration;  // microseconds
            public long liveTime;  // microseconds
            public double evChannel;
            public double offset;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct DetectionResultRecord
        {
            public double value;
            public double sigma;
            public int decision;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct MeasureDetailRecord
        {
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = SpectrumChannels)]
            public int[] spectrum;
            public DetectionResultRecord detectionResult;
            public SpectrumInformationRecord spectrumInformation;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct ConditionsRecord
        {
            public double temperature;
            public double acceleratingVoltage;
            public byte readyForAcquisition;
            public byte acceptableTemperature;
            public byte acceptableAcceleratingVoltage;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct StatusNotificationRecord
        {
            public int status;
            public ConditionsRecord conditions;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct SpectrumNotificationRecord
        {
            public SpectrumInformationRecord information;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = SpectrumChannels)]
            public int[] data;
        }
    }
}
