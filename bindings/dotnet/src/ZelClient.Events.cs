// ZelClient's events: the server's notifications as managed copies, raised
// on the binding's event thread (or the host's SynchronizationContext),
// never on the middleware's thread. Each handler runs on its own: one that
// throws is reported through HandlerFailed, and the others and later
// notifications still run. A failure nobody handles is traced.
using System;
using System.Collections.Generic;
using System.Diagnostics;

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
        /// A handler of one of the client's events threw, or the host's
        /// SynchronizationContext refused an event (EventName "SynchronizationContext.Post").
        /// Without a handler here, and for a handler here that throws, the failure
        /// is written to the trace listeners (<see cref="Trace.TraceError(string)"/>).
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
                                     new DetectionReceivedEventArgs(RecordMapper.Read<DetectionResult>(n))) },
            };

        internal void Raise(object item)
        {
            var own = item as ClientEvent;
            if (own != null) own.Raise(this);
            else Routes[item.GetType()](this, item);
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

        // With no HandlerFailed handler the failure goes to the trace
        // listeners (System.Diagnostics.Trace), so that it is never lost.
        internal void ReportHandlerFailure(string name, Exception e)
        {
            EventHandler<HandlerFailedEventArgs> failed = HandlerFailed;
            if (failed == null)
            {
                TraceFailure(name, e);
                return;
            }
            try
            {
                failed(this, new HandlerFailedEventArgs(name, e));
            }
            catch (Exception again)
            {
                TraceFailure("HandlerFailed", again);
            }
        }

        private static void TraceFailure(string name, Exception e)
        {
            try
            {
                Trace.TraceError("Zel.Dotnet: a handler of {0} threw: {1}", name, e);
            }
            catch
            {
                // A failing trace listener: the event thread goes on.
            }
        }
    }
}
