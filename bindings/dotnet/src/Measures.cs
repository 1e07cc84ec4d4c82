// A stored measure as plain classes: its spectrum of 8192 channels, its
// lead-detection result and the information of its spectrum, with the
// channel-to-energy scale. The server's to give, never sent back: read-only.
using System;

namespace Zel.Dotnet
{
    /// <summary>
    /// When and how long a spectrum was acquired, and its energy scale.
    /// </summary>
    public sealed class SpectrumInformation
    {
        /// <summary>When the acquisition started ("startDate").</summary>
        public DateTimeOffset StartDate { get; private set; }

        /// <summary>How long it ran ("duration").</summary>
        public TimeSpan Duration { get; private set; }

        /// <summary>The detector's live time within it ("liveTime").</summary>
        public TimeSpan LiveTime { get; private set; }

        /// <summary>
        /// Electronvolts per channel.
        /// </summary>
        public double EvChannel { get; private set; }
        /// <summary>
        /// Energy of channel 0, in electronvolts.
        /// </summary>
        public double Offset { get; private set; }

        /// <summary>
        /// The energy, in electronvolts, at a channel (fractional channels
        /// allowed): Offset + channel * EvChannel.
        /// </summary>
        public double EnergyOfChannel(double channel)
        {
            return Offset + channel * EvChannel;
        }
    }

    /// <summary>
    /// The lead-detection result: the concentration found, its standard
    /// deviation and the server's decision code.
    /// </summary>
    public sealed class DetectionResult
    {
        /// <summary>The lead found, in mg/cm² ("value").</summary>
        public double Value { get; private set; }

        /// <summary>Its standard deviation, in mg/cm² ("sigma").</summary>
        public double Sigma { get; private set; }

        /// <summary>The server's decision ("decision").</summary>
        public Decision Decision { get; private set; }
    }

    /// <summary>
    /// A measure the server stored: its spectrum, detection result and spectrum information.
    /// </summary>
    public sealed class MeasureDetail
    {
        /// <summary>The number of channels of a spectrum.</summary>
        public const int Channels = 8192;

        /// <summary>
        /// Counts of channels 0 to 8191 ("spectrum").
        /// </summary>
        public int[] Spectrum { get; private set; } = new int[Channels];

        /// <summary>The measure's detection result ("detectionResult").</summary>
        public DetectionResult DetectionResult { get; private set; } = new DetectionResult();

        /// <summary>When and how long, and the energy scale ("spectrumInformation").</summary>
        public SpectrumInformation SpectrumInformation { get; private set; } = new SpectrumInformation();

        /// <summary>
        /// The energy, in electronvolts, of a channel of this measure.
        /// </summary>
        public double EnergyOfChannel(double channel)
        {
            return SpectrumInformation.EnergyOfChannel(channel);
        }
    }
}
