// ZelClient's events: the server's notifications as managed copies, raised
// on the binding's event thread (or the host's SynchronizationContext),
// never on the middleware's thread. Each handler runs on its own: one that
// throws is reported through HandlerFailed, and the others and later
// notifications still run.
using System;
using System.Collections.Generic;

namespace Zel.Dotnet
{
    public sealed partial class ZelClient
    {
        /// <summary>
        /// Instrument status ("ZEL_STATUS").
        /// </summary>
        public event EventHandler<StatusChangedEventArgs> StatusChanged;

        /// <summary>
        /// A live spectrum ("ZEL_SPECTRUM").
        /// </summary>
        public event EventHandler<SpectrumReceivedEventArgs> SpectrumReceived;

        /// <summary>
        /// A detection result ("ZEL_DETECTION").
        /// </summary>
        public event EventHandler<DetectionReceivedEventArgs> DetectionReceived;

        /// <summary>
        /// A handler of one of the events above threw. A handler of this event
        /// that throws is ignored.
        /// </summary>
        public event EventHandler<HandlerFailedEventArgs> HandlerFailed;

        private static readonly Dictionary<Type, Action<ZelClient, object>> Routes =
            new Dictionary<Type, Action<ZelClient, object>>
            {
                { typeof(Native.StatusNotificationRecord),
                  (c, n) => c.Invoke("StatusChanged", c.StatusChanged, RecordMapper.Read<StatusChangedEventArgs>(n)) },
                { typeof(Native.SpectrumNotificationRecord),
                  (c, n) => c.Invoke("SpectrumReceived", c.SpectrumReceived,
                                     RecordMapper.Read<SpectrumReceivedEventArgs>(n)) },
                { typeof(Native.DetectionResultRecord),
                  (c, n) => c.Invoke("DetectionReceived", c.DetectionReceived,
                                     new DetectionReceivedEventArgs { Result = RecordMapper.Read<DetectionResult>(n) }) },
            };

        internal void Raise(object nativeCopy)
        {
            Routes[nativeCopy.GetType()](this, nativeCopy);
        }

        private void Invoke<T>(string name, EventHandler<T> handlers, T args)
        {
            if (handlers == null) return;
            foreach (Delegate d in handlers.GetInvocationList())
            {
                try
                {
                    ((EventHandler<T>)d)(this, args);
                }
                catch (Exception e)
                {
                    ReportHandlerFailure(name, e);
                }
            }
        }

        private void ReportHandlerFailure(string name, Exception e)
        {
            EventHandler<HandlerFailedEventArgs> failed = HandlerFailed;
            if (failed == null) return;
            try
            {
                failed(this, new HandlerFailedEventArgs(name, e));
            }
            catch
            {
                // Reported nowhere further: the event thread goes on.
            }
        }
    }
}
