// What the three events carry: managed copies of the server's
// notifications, made before the native callback returned. Read-only, so
// that every handler of an event sees what the server sent.
using System;

namespace Zel.Dotnet
{
    /// <summary>
    /// The instrument's conditions, as a status notification reports them.
    /// </summary>
    public sealed class InstrumentConditions
    {
        /// <summary>The detector's temperature ("temperature").</summary>
        public double Temperature { get; private set; }

        /// <summary>The accelerating voltage ("acceleratingVoltage").</summary>
        public double AcceleratingVoltage { get; private set; }

        /// <summary>Both within their limits and no run going ("readyForAcquisition").</summary>
        public bool ReadyForAcquisition { get; private set; }

        /// <summary>The temperature within its limits ("acceptableTemperature").</summary>
        public bool AcceptableTemperature { get; private set; }

        /// <summary>The voltage within its limits ("acceptableAcceleratingVoltage").</summary>
        public bool AcceptableAcceleratingVoltage { get; private set; }
    }

    /// <summary>
    /// ZelClient.StatusChanged: the instrument's status and conditions.
    /// </summary>
    public sealed class StatusChangedEventArgs : EventArgs
    {
        /// <summary>The status as the server gives it ("status").</summary>
        public InstrumentStatus Status { get; private set; }

        /// <summary>The instrument's conditions ("conditions").</summary>
        public InstrumentConditions Conditions { get; private set; } = new InstrumentConditions();
    }

    /// <summary>
    /// ZelClient.SpectrumReceived: a live spectrum. Channels the server did
    /// not send read 0.
    /// </summary>
    public sealed class SpectrumReceivedEventArgs : EventArgs
    {
        /// <summary>When and how long, and the energy scale ("information").</summary>
        public SpectrumInformation Information { get; private set; } = new SpectrumInformation();

        /// <summary>
        /// Counts of channels 0 to 8191 so far ("data"). The array is shared by the
        /// event's handlers: copy it to change it.
        /// </summary>
        public int[] Data { get; private set; } = new int[MeasureDetail.Channels];
    }

    /// <summary>
    /// ZelClient.DetectionReceived: a detection result.
    /// </summary>
    public sealed class DetectionReceivedEventArgs : EventArgs
    {
        /// <summary>
        /// The notified result.
        /// </summary>
        public DetectionReceivedEventArgs(DetectionResult result)
        {
            Result = result;
        }

        /// <summary>The detection result (its value, sigma and decision).</summary>
        public DetectionResult Result { get; private set; }
    }

    /// <summary>
    /// ZelClient.HandlerFailed: an event handler threw. The exception is
    /// caught on the binding's event thread; later notifications are still
    /// delivered.
    /// </summary>
    public sealed class HandlerFailedEventArgs : EventArgs
    {
        /// <summary>
        /// A failure of a handler of <paramref name="eventName"/>.
        /// </summary>
        public HandlerFailedEventArgs(string eventName, Exception exception)
        {
            EventName = eventName;
            Exception = exception;
        }

        /// <summary>The event whose handler failed, e.g. "StatusChanged".</summary>
        public string EventName { get; private set; }

        /// <summary>What the handler threw.</summary>
        public Exception Exception { get; private set; }
    }
}
