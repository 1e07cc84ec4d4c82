// ZelClient: the one client of the analyser's measurement server in this
// process. The library's state is global, so a second live client is
// refused, in any AppDomain. Every call into the library runs under one
// process-wide lock (the library wants one thread at a time); Dispose, or
// the end of the process, unregisters the observer and disconnects.
using System;
using System.Threading;

namespace Zel.Dotnet
{
    /// <summary>
    /// The client of the analyser's measurement server: connection, instrument,
    /// configuration, measures and the server's notifications as events. One
    /// per process; dispose it to end the session.
    /// </summary>
    public sealed partial class ZelClient : IDisposable
    {
        // Calls into the library, one at a time, from every thread.
        private static readonly object NativeLock = new object();
        private static readonly object InstanceLock = new object();
        private static ZelClient live;
        private static bool exitHooked;

        private readonly EventPump events;
        private readonly ZelClientOptions options;
        private readonly ObserverWatch watch;
        private bool disposed;
        private bool observerRegistered;
        private bool connected;

        /// <summary>
        /// Events are raised on a thread of the binding's own; the default
        /// <see cref="ZelClientOptions"/>.
        /// </summary>
        public ZelClient() : this(new ZelClientOptions())
        {
        }

        /// <summary>
        /// Events are posted to <paramref name="eventContext"/> (for instance a UI
        /// thread's context); null: on a thread of the binding's own.
        /// </summary>
        public ZelClient(SynchronizationContext eventContext)
            : this(new ZelClientOptions { EventContext = eventContext })
        {
        }

        /// <summary>
        /// A client with these settings (copied: later changes to
        /// <paramref name="options"/> do nothing).
        /// </summary>
        /// <exception cref="InvalidOperationException">Another client of this process is not disposed.</exception>
        /// <exception cref="PlatformNotSupportedException">A 64-bit process on Windows.</exception>
        public ZelClient(ZelClientOptions options)
        {
            if (options == null) throw new ArgumentNullException("options");
            options.Validate();
            this.options = options.Copy();
            CheckProcess(Environment.OSVersion.Platform == PlatformID.Win32NT, IntPtr.Size);
            lock (InstanceLock)
            {
                if (live != null || !ClientGuard.TryTake())
                    throw new InvalidOperationException(
                        "a ZelClient already exists in this process: the library's state is global, " +
                        "so dispose that one before creating another");
                if (!exitHooked)
                {
                    // A host that never disposes still leaves cleanly.
                    AppDomain.CurrentDomain.ProcessExit += (sender, e) => DisposeLive();
                    exitHooked = true;
                }
                try
                {
                    events = new EventPump(this, this.options.EventContext, this.options.MaxQueuedSpectra);
                    watch = new ObserverWatch(this, this.options);
                }
                catch
                {
                    if (events != null) events.Stop();
                    ClientGuard.Release();
                    throw;
                }
                live = this;
            }
            NotificationSink.Attach(events, watch);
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

        /// <summary>
        /// True after <see cref="Connect"/> succeeded, until <see cref="Disconnect"/> or Dispose.
        /// </summary>
        public bool IsConnected
        {
            get { lock (NativeLock) return connected; }
        }

        /// <summary>
        /// True while this client's observer is registered with the server, as
        /// far as the client knows: false again after it was unregistered,
        /// refused by the server, or lost (<see cref="ObserverLost"/>).
        /// </summary>
        public bool IsObserverRegistered
        {
            get { lock (NativeLock) return observerRegistered; }
        }

        /// <summary>
        /// Spectrum notifications dropped, the oldest first, because more than
        /// <see cref="ZelClientOptions.MaxQueuedSpectra"/> were waiting for their handlers.
        /// </summary>
        public long DroppedSpectra
        {
            get { return events.DroppedSpectra; }
        }

        internal EventPump Events
        {
            get { return events; }
        }

        /// <summary>
        /// Unregisters the observer (if registered), disconnects, and stops the
        /// events. Pending notifications are dropped. Safe to call more than
        /// once, from any state, and from an event handler.
        /// </summary>
        public void Dispose()
        {
            watch.Stop();
            lock (NativeLock)
            {
                if (disposed) return;
                disposed = true;
                NotificationSink.Detach(events);
                // Only what this client did is undone, so a client that never
                // reached the library does not load it here. The observer is
                // registered only while connected, and the library closes its
                // endpoint first, even when the server no longer answers.
                if (observerRegistered) UnregisterNow();
                if (connected) Native.zel_disconnect();
                connected = false;
            }
            events.Stop();
            lock (InstanceLock)
            {
                if (live == this)
                {
                    live = null;
                    ClientGuard.Release();
                }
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
