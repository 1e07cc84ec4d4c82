// The three exports that take a record by value, called so that mono cannot
// abort. Mono's hybrid thread suspend leaves managed state in the P/Invoke
// wrapper before it copies a by-value struct into the argument area with
// managed code, whose safepoint then asserts when a collection starts in
// that window. On mono the record goes by reference to the native helper
// zel-dotnet-byvalue (shipped beside zel-dotnet), which copies it natively
// and calls the export by value; elsewhere, and once and for all when the
// helper cannot be loaded, the export is called directly.
using System;
using System.Runtime.InteropServices;

namespace Zel.Dotnet
{
    internal static class ByValueCalls
    {
        // libzel-dotnet-byvalue.so on Linux, zel-dotnet-byvalue.dll on Windows.
        private const string Helper = "zel-dotnet-byvalue";

        private static volatile bool helperUsable = Type.GetType("Mono.Runtime") != null;

        /// <summary>
        /// True while the calls go through the helper: on mono, until the
        /// helper turns out to be missing.
        /// </summary>
        public static bool UsesHelper
        {
            get { return helperUsable; }
        }

        [DllImport(Helper, CallingConvention = CallingConvention.Cdecl)]
        private static extern int zel_byvalue_set_characteristics(
            [In] ref Native.InstrumentCharacteristicsRecord characteristics);

        [DllImport(Helper, CallingConvention = CallingConvention.Cdecl)]
        private static extern int zel_byvalue_start_measure([In] ref Native.MeasureCustomDataRecord customData,
                                                            [MarshalAs(UnmanagedType.I1)] bool autoStop);

        [DllImport(Helper, CallingConvention = CallingConvention.Cdecl)]
        private static extern int zel_byvalue_set_configuration(
            [In] ref Native.InstrumentConfigurationRecord configuration);

        public static int SetCharacteristics(Native.InstrumentCharacteristicsRecord characteristics)
        {
            int code;
            return ThroughHelper(() => zel_byvalue_set_characteristics(ref characteristics), out code)
                       ? code
                       : Native.zel_set_characteristics(characteristics);
        }

        public static int StartMeasure(Native.MeasureCustomDataRecord customData, bool autoStop)
        {
            int code;
            return ThroughHelper(() => zel_byvalue_start_measure(ref customData, autoStop), out code)
                       ? code
                       : Native.zel_start_measure(customData, autoStop);
        }

        public static int SetConfiguration(Native.InstrumentConfigurationRecord configuration)
        {
            int code;
            return ThroughHelper(() => zel_byvalue_set_configuration(ref configuration), out code)
                       ? code
                       : Native.zel_set_configuration(configuration);
        }

        // False when the helper is not used (then nothing was called).
        private static bool ThroughHelper(Func<int> call, out int code)
        {
            code = 0;
            if (!helperUsable) return false;
            try
            {
                code = call();
                return true;
            }
            catch (DllNotFoundException)
            {
            }
            catch (EntryPointNotFoundException)
            {
            }
            helperUsable = false;
            return false;
        }
    }
}
