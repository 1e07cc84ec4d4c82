// How a ZelClient delivers its events and watches its observer: the host's
// SynchronizationContext, the bound of the event queue, the time without a
// status notification after which the observer counts as lost, and whether
// the client then registers it again by itself.
using System;
using System.Threading;

namespace Zel.Dotnet
{
    /// <summary>
    /// Settings of a <see cref="ZelClient"/>, read once by its constructor.
    /// </summary>
    public sealed class ZelClientOptions
    {
        /// <summary>
        /// Where the events are raised: posted to this context (for instance a UI
        /// thread's), or, when null (the default), on a thread of the binding's own.
        /// </summary>
        public SynchronizationContext EventContext { get; set; }

        /// <summary>
        /// At most this many spectrum notifications wait for their handlers (32 by
        /// default, about 32 KiB each). Past it the oldest waiting spectrum is
        /// dropped for the new one and counted in <see cref="ZelClient.DroppedSpectra"/>.
        /// Status and detection notifications are never dropped.
        /// </summary>
        public int MaxQueuedSpectra { get; set; } = 32;

        /// <summary>
        /// The server notifies its status about once a second while an observer is
        /// registered. When none arrives for this long (5 s by default: a few status
        /// periods), the observer counts as lost: the client withdraws it,
        /// <see cref="ZelClient.IsObserverRegistered"/> becomes false and
        /// <see cref="ZelClient.ObserverLost"/> is raised.
        /// <see cref="Timeout.InfiniteTimeSpan"/> turns the watch off.
        /// </summary>
        public TimeSpan ObserverTimeout { get; set; } = TimeSpan.FromSeconds(5);

        /// <summary>
        /// After the observer was lost, register it again (same address and port)
        /// as soon as the server takes the registration, trying every
        /// <see cref="ReregisterInterval"/>; <see cref="ZelClient.ObserverRestored"/>
        /// is raised then. False by default.
        /// </summary>
        public bool ReregisterAfterReconnect { get; set; }

        /// <summary>
        /// How soon a lost observer's registration is tried again (2 s by default);
        /// after each failed try the wait doubles, up to 30 s.
        /// </summary>
        public TimeSpan ReregisterInterval { get; set; } = TimeSpan.FromSeconds(2);

        internal void Validate()
        {
            if (MaxQueuedSpectra < 1)
                throw new ArgumentOutOfRangeException("MaxQueuedSpectra", "at least one spectrum must fit");
            if (ObserverTimeout != Timeout.InfiniteTimeSpan && ObserverTimeout <= TimeSpan.Zero)
                throw new ArgumentOutOfRangeException("ObserverTimeout", "positive, or Timeout.InfiniteTimeSpan");
            if (ReregisterInterval <= TimeSpan.Zero)
                throw new ArgumentOutOfRangeException("ReregisterInterval", "must be positive");
        }

        internal ZelClientOptions Copy()
        {
            return (ZelClientOptions)MemberwiseClone();
        }
    }
}
