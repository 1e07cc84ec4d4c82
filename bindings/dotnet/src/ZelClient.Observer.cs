// The observer's registration and its watch: registering, unregistering,
// and what the client does when the server's status notifications stop
// (the server restarted, or was lost): it withdraws the observer, so that
// the state it reports is true and a new registration can be made, raises
// ObserverLost, and, when asked to, registers again once the server takes it.
using System;
using System.Globalization;

namespace Zel.Dotnet
{
    /// <summary>
    /// ZelClient.ObserverLost: no status notification came for longer than the
    /// client's <see cref="ZelClientOptions.ObserverTimeout"/>.
    /// </summary>
    public sealed class ObserverLostEventArgs : EventArgs
    {
        /// <summary>
        /// Creates the event's arguments.
        /// </summary>
        public ObserverLostEventArgs(TimeSpan silence, bool willReregister)
        {
            Silence = silence;
            WillReregister = willReregister;
        }

        /// <summary>
        /// How long no status notification had come.
        /// </summary>
        public TimeSpan Silence { get; private set; }

        /// <summary>
        /// True when the client registers the observer again by itself
        /// (<see cref="ZelClientOptions.ReregisterAfterReconnect"/>).
        /// </summary>
        public bool WillReregister { get; private set; }
    }

    public sealed partial class ZelClient
    {
        // The library closes the endpoint and then tells the server; when the
        // server could not be told (2) it keeps the registration's description
        // so that the next unregistration tells the server again, and refuses
        // to register until then. The library's state is the process's.
        private static bool unregistrationOwed;

        // The last registration asked for, kept to register again after a loss.
        private string observerHost;
        private int observerPort;
        private bool reregisterPending;
        private DateTime nextRetry = DateTime.MinValue;
        private int failedRetries;

        /// <summary>
        /// Raised on the event thread (or context) when the server's status
        /// notifications stopped for longer than <see cref="ZelClientOptions.ObserverTimeout"/>:
        /// the server restarted or can no longer be reached. The observer has
        /// then been withdrawn (<see cref="IsObserverRegistered"/> is false); register it again, or set
        /// <see cref="ZelClientOptions.ReregisterAfterReconnect"/>.
        /// </summary>
        public event EventHandler<ObserverLostEventArgs> ObserverLost;

        /// <summary>
        /// Raised on the event thread (or context) when the client registered a
        /// lost observer again by itself (<see cref="ZelClientOptions.ReregisterAfterReconnect"/>).
        /// </summary>
        public event EventHandler<EventArgs> ObserverRestored;

        /// <summary>
        /// Registers this client's observer with the server. <paramref name="thisHostAddress"/>
        /// is where the server reaches THIS host (not the server's address);
        /// the library listens on port + 1 on all interfaces (0.0.0.0) and
        /// tells the server "zel_dotnet_observer@TCPIP:&lt;thisHostAddress&gt;:&lt;port + 1&gt;".
        /// </summary>
        /// <param name="thisHostAddress">This host's address as the server reaches it.</param>
        /// <param name="port">1 to 65534: the observer listens on the next port.</param>
        /// <exception cref="InvalidOperationException">Not connected: nothing is registered.</exception>
        /// <exception cref="ZelException">Not registered: already registered, the endpoint could not be
        /// opened, refused by the server (its negative status), or the server could not be told.</exception>
        public void RegisterObserver(string thisHostAddress, int port)
        {
            Results.Check("zel_registerObserver", RegisterCode(thisHostAddress, port));
        }

        /// <summary>
        /// As <see cref="RegisterObserver"/>, false instead of a <see cref="ZelException"/>.
        /// </summary>
        public bool TryRegisterObserver(string thisHostAddress, int port)
        {
            return Results.Succeeded("zel_registerObserver", RegisterCode(thisHostAddress, port));
        }

        private int RegisterCode(string thisHostAddress, int port)
        {
            if (thisHostAddress == null) throw new ArgumentNullException("thisHostAddress");
            CheckObserverPort(port);
            return Call(() =>
            {
                // Registered while not connected, the library would keep the
                // endpoint open until some later connection unregisters it.
                if (!connected)
                    throw new InvalidOperationException("not connected: Connect before RegisterObserver");
                int code = RegisterNow(thisHostAddress, port);
                if (code == 0 || code == 1) reregisterPending = false;
                return code;
            });
        }

        // Under the lock, while connected: closes the endpoint and tells the
        // server; remembers when the server could not be told.
        private int UnregisterNow()
        {
            int code = Native.zel_unregisterObserver();
            unregistrationOwed = code == 2;
            observerRegistered = false;
            return code;
        }

        // Under the lock. A registration the server could not be told of (2)
        // is withdrawn again, so that the client is either registered or not.
        private int RegisterNow(string host, int port)
        {
            if (unregistrationOwed) UnregisterNow();
            int code = Native.zel_registerObserver(Texts.Argument(host), PortText(port),
                                                   NotificationSink.Status, NotificationSink.Spectrum,
                                                   NotificationSink.Detection);
            if (code == 0)
            {
                observerRegistered = true;
                observerHost = host;
                observerPort = port;
                watch.StatusSeen();
            }
            else if (code == 2)
            {
                UnregisterNow();
            }
            return code;
        }

        internal static void CheckObserverPort(int port)
        {
            if (port < 1 || port > 65534)
                throw new ArgumentOutOfRangeException("port", port,
                                                      "1 to 65534: the observer listens on port + 1");
        }

        /// <summary>
        /// Closes the observer's endpoint and tells the server. Needs a
        /// connection: while not connected nothing changes and it throws.
        /// </summary>
        /// <exception cref="ZelException">Nothing was registered, not connected, or the server refused
        /// (the local side is withdrawn all the same).</exception>
        public void UnregisterObserver()
        {
            Results.Check("zel_unregisterObserver", Call(() =>
            {
                reregisterPending = false;
                if (!connected) return Native.zel_unregisterObserver();  // 1 or 2: nothing changes
                return UnregisterNow();
            }));
        }

        // From the watch's timer.
        internal void WatchObserver()
        {
            ObserverLostEventArgs lost = null;
            bool restored = false;
            lock (NativeLock)
            {
                if (disposed) return;
                if (observerRegistered && watch.TimedOut)
                {
                    // Closes the endpoint first; the server, if it answers, is told.
                    UnregisterNow();
                    reregisterPending = options.ReregisterAfterReconnect;
                    failedRetries = 0;
                    nextRetry = DateTime.MinValue;
                    lost = new ObserverLostEventArgs(watch.SinceStatus, reregisterPending);
                }
                else if (reregisterPending && connected && !observerRegistered && RetryDue())
                {
                    if (RegisterNow(observerHost, observerPort) == 0)
                    {
                        reregisterPending = false;
                        failedRetries = 0;
                        restored = true;
                    }
                }
            }
            if (lost != null) events.Post(new ClientEvent(c => c.RaiseObserverLost(lost)));
            if (restored) events.Post(new ClientEvent(c => c.RaiseObserverRestored()));
        }

        // Each try holds the call lock while it waits for the server, up to
        // the call time-out when the host cannot be reached: the tries after
        // failed ones come at twice the interval each time, up to 30 s.
        private bool RetryDue()
        {
            DateTime now = DateTime.UtcNow;
            if (now < nextRetry) return false;
            double seconds = options.ReregisterInterval.TotalSeconds * Math.Pow(2, Math.Min(failedRetries, 16));
            nextRetry = now + TimeSpan.FromSeconds(Math.Min(seconds, Math.Max(30, options.ReregisterInterval.TotalSeconds)));
            ++failedRetries;
            return true;
        }

        private void RaiseObserverLost(ObserverLostEventArgs e)
        {
            Invoke("ObserverLost", ObserverLost, e);
        }

        private void RaiseObserverRestored()
        {
            Invoke("ObserverRestored", ObserverRestored, EventArgs.Empty);
        }

        private static byte[] PortText(int port)
        {
            return Texts.Argument(port.ToString(CultureInfo.InvariantCulture));
        }
    }

    // An event of the client's own, raised in order with the notifications.
    internal sealed class ClientEvent
    {
        public readonly Action<ZelClient> Raise;

        public ClientEvent(Action<ZelClient> raise)
        {
            Raise = raise;
        }
    }
}
