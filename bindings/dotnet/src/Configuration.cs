// The server's configuration as plain classes: the configuration with its
// four groups (DPP texts, storage data sets, acquisition settings, the
// algorithm parameters). Each property bears the name of its record field
// with a capital first letter; dates are DateTimeOffset (exchanged as epoch
// seconds), durations TimeSpan (exchanged as whole microseconds). Lists hold
// at most the record's capacity: 100 DPP texts, 50 data sets.
using System;
using System.Collections.Generic;

namespace Zel.Dotnet
{
    /// <summary>
    /// The DPP's settings as texts ("dpp").
    /// </summary>
    public sealed class DppConfiguration
    {
        /// <summary>The server's "amptekConfig".</summary>
        public List<string> AmptekConfig { get; set; } = new List<string>();
    }

    /// <summary>
    /// One data set of the storage: its name and the highest sequence number.
    /// </summary>
    public sealed class DataSetConfiguration
    {
        /// <summary>The server's "name".</summary>
        public string Name { get; set; }
        /// <summary>The server's "sequenceMaxValue".</summary>
        public int SequenceMaxValue { get; set; }
    }

    /// <summary>
    /// Where measures are stored: up to fifty data sets ("storage").
    /// </summary>
    public sealed class StorageConfiguration
    {
        /// <summary>The server's "dataSets".</summary>
        public List<DataSetConfiguration> DataSets { get; set; } = new List<DataSetConfiguration>();
    }

    /// <summary>
    /// How a calibration runs: durations, peak search ("calibration").
    /// </summary>
    public sealed class CalibrationConfiguration
    {
        /// <summary>The server's "minDuration", a duration.</summary>
        public TimeSpan MinDuration { get; set; }
        /// <summary>The server's "maxDuration", a duration.</summary>
        public TimeSpan MaxDuration { get; set; }
        /// <summary>The server's "peakChannelMinCount".</summary>
        public int PeakChannelMinCount { get; set; }
        /// <summary>The server's "maxEvPerChannel".</summary>
        public double MaxEvPerChannel { get; set; }
        /// <summary>The server's "peakWidthComputation".</summary>
        public int PeakWidthComputation { get; set; }
        /// <summary>The server's "halfSmoothingWidth".</summary>
        public int HalfSmoothingWidth { get; set; }
    }

    /// <summary>
    /// The last calibration's result: peak channels, energy scale, source activity, date.
    /// </summary>
    public sealed class CalibrationResult
    {
        /// <summary>The server's "channelPbLb".</summary>
        public int ChannelPbLb { get; set; }
        /// <summary>The server's "energyPbLb".</summary>
        public double EnergyPbLb { get; set; }
        /// <summary>The server's "channelWKa".</summary>
        public int ChannelWKa { get; set; }
        /// <summary>The server's "energyWKa".</summary>
        public double EnergyWKa { get; set; }
        /// <summary>The server's "sourceActivity".</summary>
        public SourceActivity SourceActivity { get; set; } = new SourceActivity();
        /// <summary>The server's "evChannel".</summary>
        public double EvChannel { get; set; }
        /// <summary>The server's "lastCalibrationDate", a date.</summary>
        public DateTimeOffset LastCalibrationDate { get; set; }
        /// <summary>The server's "offset".</summary>
        public double Offset { get; set; }
    }

    /// <summary>
    /// The reference sample: its lead and the intensities of its lead lines.
    /// </summary>
    public sealed class ReferenceInformation
    {
        /// <summary>The server's "leadConcentration".</summary>
        public double LeadConcentration { get; set; }
        /// <summary>The server's "leadLaIntensity".</summary>
        public double LeadLaIntensity { get; set; }
        /// <summary>The server's "leadLbIntensity".</summary>
        public double LeadLbIntensity { get; set; }
    }

    /// <summary>
    /// How a measure decides: the lead threshold, the calibration result and the reference sample.
    /// </summary>
    public sealed class MeasureConfiguration
    {
        /// <summary>The server's "leadDetectionThreshold".</summary>
        public double LeadDetectionThreshold { get; set; }
        /// <summary>The server's "calibration".</summary>
        public CalibrationResult Calibration { get; set; } = new CalibrationResult();
        /// <summary>The server's "referenceInformation".</summary>
        public ReferenceInformation ReferenceInformation { get; set; } = new ReferenceInformation();
    }

    /// <summary>
    /// The acquisition settings: the acquisition period, the calibration's and the measure's ("acq").
    /// </summary>
    public sealed class AcqConfiguration
    {
        /// <summary>The server's "frequency", a duration.</summary>
        public TimeSpan Frequency { get; set; }
        /// <summary>The server's "calibration".</summary>
        public CalibrationConfiguration Calibration { get; set; } = new CalibrationConfiguration();
        /// <summary>The server's "measure".</summary>
        public MeasureConfiguration Measure { get; set; } = new MeasureConfiguration();
    }

    /// <summary>
    /// The server's whole configuration: its version and its four groups. Fetch it, change it and send it back.
    /// </summary>
    public sealed class InstrumentConfiguration
    {
        /// <summary>The server's "version".</summary>
        public int Version { get; set; }
        /// <summary>The server's "dpp".</summary>
        public DppConfiguration Dpp { get; set; } = new DppConfiguration();
        /// <summary>The server's "storage".</summary>
        public StorageConfiguration Storage { get; set; } = new StorageConfiguration();
        /// <summary>The server's "acq".</summary>
        public AcqConfiguration Acq { get; set; } = new AcqConfiguration();
        /// <summary>The server's "algorithm".</summary>
        public AlgorithmConfiguration Algorithm { get; set; } = new AlgorithmConfiguration();
    }
}
