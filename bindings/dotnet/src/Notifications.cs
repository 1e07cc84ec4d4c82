// What the three events carry: managed copies of the server's
// notifications, made before the native callback returned.
using System;

namespace Zel.Dotnet
{
    /// <summary>
    /// The instrument's conditions, as a status notification reports them.
    /// </summary>
    public sealed class InstrumentConditions
    {
        public double Temperature { get; set; }
        public double AcceleratingVoltage { get; set; }
        public bool ReadyForAcquisition { get; set; }
        public bool AcceptableTemperature { get; set; }
        public bool AcceptableAcceleratingVoltage { get; set; }
    }

    /// <summary>
    /// ZelClient.StatusChanged: the status code as the server gives it.
    /// </summary>
    public sealed class StatusChangedEventArgs : EventArgs
    {
        public int Status { get; set; }
        public InstrumentConditions Conditions { get; set; } = new InstrumentConditions();
    }

    /// <summary>
    /// ZelClient.SpectrumReceived: a live spectrum. Channels the server did
    /// not send read 0.
    /// </summary>
    public sealed class SpectrumReceivedEventArgs : EventArgs
    {
        public SpectrumInformation Information { get; set; } = new SpectrumInformation();
        public int[] Data { get; set; } = new int[MeasureDetail.Channels];
    }

    /// <summary>
    /// ZelClient.DetectionReceived: a detection result.
    /// </summary>
    public sealed class DetectionReceivedEventArgs : EventArgs
    {
        public DetectionResult Result { get; set; } = new DetectionResult();
    }

    /// <summary>
    /// ZelClient.HandlerFailed: an event handler threw. The exception is
    /// caught on the binding's event thread; later notifications are still
    /// delivered.
    /// </summary>
    public sealed class HandlerFailedEventArgs : EventArgs
    {
        public HandlerFailedEventArgs(string eventName, Exception exception)
        {
            EventName = eventName;
            Exception = exception;
        }

        public string EventName { get; private set; }
        public Exception Exception { get; private set; }
    }
}
