// Watches the server's status notifications. The server sends one about
// every second to a registered observer; a server that restarted forgets
// its observers, and the notifications just stop. A timer looks every
// quarter of the time-out (at most every second) at how long ago the last
// one came, and lets the client act once the time-out has passed.
using System;
using System.Diagnostics;
using System.Threading;

namespace Zel.Dotnet
{
    internal sealed class ObserverWatch
    {
        private readonly ZelClient client;
        private readonly TimeSpan timeout;
        private readonly Timer timer;
        private long lastStatus = Stopwatch.GetTimestamp();
        private int ticking;
        private volatile bool stopped;

        public ObserverWatch(ZelClient client, ZelClientOptions options)
        {
            this.client = client;
            timeout = options.ObserverTimeout;
            TimeSpan period = options.ReregisterInterval;
            if (timeout != Timeout.InfiniteTimeSpan)
            {
                var quarter = TimeSpan.FromTicks(timeout.Ticks / 4);
                if (quarter < period) period = quarter;
            }
            if (period > TimeSpan.FromSeconds(1)) period = TimeSpan.FromSeconds(1);
            if (period < TimeSpan.FromMilliseconds(10)) period = TimeSpan.FromMilliseconds(10);
            timer = new Timer(Tick, null, period, period);
        }

        /// <summary>
        /// A status notification arrived (or the observer was just registered).
        /// </summary>
        public void StatusSeen()
        {
            Interlocked.Exchange(ref lastStatus, Stopwatch.GetTimestamp());
        }

        public TimeSpan SinceStatus
        {
            get
            {
                long ticks = Stopwatch.GetTimestamp() - Interlocked.Read(ref lastStatus);
                return TimeSpan.FromSeconds((double)ticks / Stopwatch.Frequency);
            }
        }

        public bool TimedOut
        {
            get { return timeout != Timeout.InfiniteTimeSpan && SinceStatus > timeout; }
        }

        public void Stop()
        {
            stopped = true;
            timer.Dispose();
        }

        private void Tick(object state)
        {
            // One tick at a time: a tick may wait for a call to the server.
            if (stopped || Interlocked.Exchange(ref ticking, 1) == 1) return;
            try
            {
                client.WatchObserver();
            }
            catch
            {
                // A timer thread must not throw; the next tick looks again.
            }
            finally
            {
                Volatile.Write(ref ticking, 0);
            }
        }
    }
}
