// A stored measure as plain classes: its spectrum of 8192 channels, its
// lead-detection result and the information of its spectrum, with the
// channel-to-energy scale.
using System;

namespace Zel.Dotnet
{
    /// <summary>
    /// When and how long a spectrum was acquired, and its energy scale.
    /// </summary>
    public sealed class SpectrumInformation
    {
        public DateTimeOffset StartDate { get; set; }
        public TimeSpan Duration { get; set; }
        public TimeSpan LiveTime { get; set; }
        /// <summary>
        /// Electronvolts per channel.
        /// </summary>
        public double EvChannel { get; set; }
        /// <summary>
        /// Energy of channel 0, in electronvolts.
        /// </summary>
        public double Offset { get; set; }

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
        public double Value { get; set; }
        public double Sigma { get; set; }
        public int Decision { get; set; }
    }

    public sealed class MeasureDetail
    {
        public const int Channels = 8192;

        /// <summary>
        /// Counts of channels 0 to 8191.
        /// </summary>
        public int[] Spectrum { get; set; } = new int[Channels];
        public DetectionResult DetectionResult { get; set; } = new DetectionResult();
        public SpectrumInformation SpectrumInformation { get; set; } = new SpectrumInformation();

        /// <summary>
        /// The energy, in electronvolts, of a channel of this measure.
        /// </summary>
        public double EnergyOfChannel(double channel)
        {
            return SpectrumInformation.EnergyOfChannel(channel);
        }
    }
}
