// The three exports that take a record by value, called so that mono cannot
// abort. Mono's hybrid thread suspend leaves managed state in the P/Invoke
// wrapper before it copies a by-value struct into the argument area with
// managed code, whose safepoint then asserts when a collection starts in
// that window. On mono the record goes by reference to the native helper
// zel-dotnet-byvalue (shipped beside zel-dotnet), which copies it natively
// and calls the export by value; a helper that cannot be loaded is an
// error there. On .NET the export is called directly.
using System;
using System.Runtime.InteropServices;

namespace Zel.Dotnet
{
    internal static class ByValueCalls
    {
        // libzel-dotnet-byvalue.so on Linux, zel-dotnet-byvalue.dll on Windows.
        private const string Helper = "zel-dotnet-byvalue";

        private static readonly bool OnMono = Type.GetType("Mono.Runtime") != null;

        /// <summary>
        /// True when the calls go through the helper: on mono.
        /// </summary>
        public static bool UsesHelper
        {
            get { return OnMono; }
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
            return OnMono ? ThroughHelper(() => zel_byvalue_set_characteristics(ref characteristics))
                          : Native.zel_set_characteristics(characteristics);
        }

        public static int StartMeasure(Native.MeasureCustomDataRecord customData, bool autoStop)
        {
            return OnMono ? ThroughHelper(() => zel_byvalue_start_measure(ref customData, autoStop))
                          : Native.zel_start_measure(customData, autoStop);
        }

        public static int SetConfiguration(Native.InstrumentConfigurationRecord configuration)
        {
            return OnMono ? ThroughHelper(() => zel_byvalue_set_configuration(ref configuration))
                          : Native.zel_set_configuration(configuration);
        }

        // Without the helper mono would have to copy the record itself, and can
        // abort doing so: a missing helper is the host's installation fault,
        // said as such, and nothing is sent.
        private static int ThroughHelper(Func<int> call)
        {
            try
            {
                return call();
            }
            catch (DllNotFoundException e)
            {
                throw Missing(e);
            }
            catch (EntryPointNotFoundException e)
            {
                throw Missing(e);
            }
        }

        private static DllNotFoundException Missing(Exception e)
        {
            return new DllNotFoundException(
                "zel-dotnet-byvalue (libzel-dotnet-byvalue.so, zel-dotnet-byvalue.dll) could not be used: under mono " +
                "the records sent by value go through it, so ship it beside zel-dotnet (" + e.Message + ")", e);
        }
    }
}
