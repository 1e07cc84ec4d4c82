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
    public sealed class DppConfiguration
    {
        public List<string> AmptekConfig { get; set; } = new List<string>();
    }

    public sealed class DataSetConfiguration
    {
        public string Name { get; set; }
        public int SequenceMaxValue { get; set; }
    }

    public sealed class StorageConfiguration
    {
        public List<DataSetConfiguration> DataSets { get; set; } = new List<DataSetConfiguration>();
    }

    public sealed class CalibrationConfiguration
    {
        public TimeSpan MinDuration { get; set; }
        public TimeSpan MaxDuration { get; set; }
        public int PeakChannelMinCount { get; set; }
        public double MaxEvPerChannel { get; set; }
        public int PeakWidthComputation { get; set; }
        public int HalfSmoothingWidth { get; set; }
    }

    public sealed class CalibrationResult
    {
        public int ChannelPbLb { get; set; }
        public double EnergyPbLb { get; set; }
        public int ChannelWKa { get; set; }
        public double EnergyWKa { get; set; }
        public SourceActivity SourceActivity { get; set; } = new SourceActivity();
        public double EvChannel { get; set; }
        public DateTimeOffset LastCalibrationDate { get; set; }
        public double Offset { get; set; }
    }

    public sealed class ReferenceInformation
    {
        public double LeadConcentration { get; set; }
        public double LeadLaIntensity { get; set; }
        public double LeadLbIntensity { get; set; }
    }

    public sealed class MeasureConfiguration
    {
        public double LeadDetectionThreshold { get; set; }
        public CalibrationResult Calibration { get; set; } = new CalibrationResult();
        public ReferenceInformation ReferenceInformation { get; set; } = new ReferenceInformation();
    }

    public sealed class AcqConfiguration
    {
        public TimeSpan Frequency { get; set; }
        public CalibrationConfiguration Calibration { get; set; } = new CalibrationConfiguration();
        public MeasureConfiguration Measure { get; set; } = new MeasureConfiguration();
    }

    public sealed class InstrumentConfiguration
    {
        public int Version { get; set; }
        public DppConfiguration Dpp { get; set; } = new DppConfiguration();
        public StorageConfiguration Storage { get; set; } = new StorageConfiguration();
        public AcqConfiguration Acq { get; set; } = new AcqConfiguration();
        public AlgorithmConfiguration Algorithm { get; set; } = new AlgorithmConfiguration();
    }
}
