// The three native callbacks. They are held here for the life of the
// process, because the library may call them long after unregistration
// (the observer stays published until it is replaced). Each one copies its
// record, queues the copy for the live client's event thread, catches
// everything and returns at once: the server waits for the callback's
// return.
using System;
using System.Runtime.InteropServices;
using System.Threading;

namespace Zel.Dotnet
{
    internal static class NotificationSink
    {
        public static readonly Native.StatusCallback Status = OnStatus;
        public static readonly Native.SpectrumCallback Spectrum = OnSpectrum;
        public static readonly Native.DetectionCallback Detection = OnDetection;

        private static EventPump pump;
        private static ObserverWatch watch;

        public static void Attach(EventPump events, ObserverWatch observerWatch)
        {
            Volatile.Write(ref watch, observerWatch);
            Volatile.Write(ref pump, events);
        }

        public static void Detach(EventPump events)
        {
            if (Interlocked.CompareExchange(ref pump, null, events) == events) Volatile.Write(ref watch, null);
        }

        private static void OnStatus(IntPtr record)
        {
            try
            {
                ObserverWatch w = Volatile.Read(ref watch);
                if (w != null) w.StatusSeen();
            }
            catch
            {
                // Nothing may return into native code as an exception.
            }
            Queue(record, p => Marshal.PtrToStructure<Native.StatusNotificationRecord>(p));
        }

        private static void OnSpectrum(IntPtr record)
        {
            Queue(record, p => Marshal.PtrToStructure<Native.SpectrumNotificationRecord>(p));
        }

        private static void OnDetection(IntPtr record)
        {
            Queue(record, p => Marshal.PtrToStructure<Native.DetectionResultRecord>(p));
        }

        private static void Queue(IntPtr record, Func<IntPtr, object> copy)
        {
            try
            {
                EventPump events = Volatile.Read(ref pump);
                if (events != null && record != IntPtr.Zero) events.Post(copy(record));
            }
            catch
            {
                // Nothing may return into native code as an exception.
            }
        }
    }
}
