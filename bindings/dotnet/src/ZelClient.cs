// ZelClient: the one client of the analyser's measurement server in this
// process. The library's state is global, so a second live client is
// refused. Every call into the library runs under one process-wide lock
// (the library wants one thread at a time); Dispose, or the end of the
// process, unregisters the observer and disconnects.
using System;
using System.Threading;

namespace Zel.Dotnet
{
    public sealed partial class ZelClient : IDisposable
    {
        // Calls into the library, one at a time, from every thread.
        private static readonly object NativeLock = new object();
        private static readonly object InstanceLock = new object();
        private static ZelClient live;
        private static bool exitHooked;

        private readonly EventPump events;
        private bool disposed;
        private bool observerRegistered;

        /// <summary>
        /// Events are raised on a thread of the binding's own.
        /// </summary>
        public ZelClient() : this(null)
        {
        }

        /// <summary>
        /// Events are posted to <paramref name="eventContext"/> (for instance a UI thread's
        /// context); null: on a thread of the binding's own.
        /// </summary>
        public ZelClient(SynchronizationContext eventContext)
        {
            CheckProcess(Environment.OSVersion.Platform == PlatformID.Win32NT, IntPtr.Size);
            lock (InstanceLock)
            {
                if (live != null)
                    throw new InvalidOperationException(
                        "a ZelClient already exists in this process: the library's state is global, " +
                        "so dispose that one before creating another");
                if (!exitHooked)
                {
                    // A host that never disposes still leaves cleanly.
                    AppDomain.CurrentDomain.ProcessExit += (sender, e) => DisposeLive();
                    exitHooked = true;
                }
                events = new EventPump(this, eventContext);
                live = this;
            }
            NotificationSink.Attach(events);
        }

        // The library on Windows is a 32-bit DLL: a 64-bit process cannot
        // load it, and would only fail later with a BadImageFormatException.
        internal static void CheckProcess(bool windows, int pointerSize)
        {
            if (windows && pointerSize != 4)
                throw new PlatformNotSupportedException(
                    "zel-dotnet.dll is a 32-bit library and this is a 64-bit process: run the host as x86 " +
                    "(PlatformTarget x86)");
        }

        public bool IsConnected { get; private set; }

        public bool IsObserverRegistered
        {
            get { lock (NativeLock) return observerRegistered; }
        }

        /// <summary>
        /// Unregisters the observer (if registered), disconnects, and stops the
        /// events. Pending notifications are dropped. Safe to call more than
        /// once, and from an event handler.
        /// </summary>
        public void Dispose()
        {
            lock (NativeLock)
            {
                if (disposed) return;
                disposed = true;
                NotificationSink.Detach(events);
                // Only what this client did is undone, so a client that never
                // reached the library does not load it here.
                if (observerRegistered) Native.zel_unregisterObserver();
                observerRegistered = false;
                if (IsConnected) Native.zel_disconnect();
                IsConnected = false;
            }
            events.Stop();
            lock (InstanceLock)
            {
                if (live == this) live = null;
            }
        }

        private static void DisposeLive()
        {
            ZelClient client;
            lock (InstanceLock) client = live;
            if (client != null) client.Dispose();
        }

        // Runs one call into the library under the lock.
        private T Call<T>(Func<T> call)
        {
            lock (NativeLock)
            {
                if (disposed) throw new ObjectDisposedException("ZelClient");
                return call();
            }
        }

        private void Call(Action call)
        {
            Call(() =>
            {
                call();
                return 0;
            });
        }
    }
}
