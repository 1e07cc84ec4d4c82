// The instrument characteristics as plain classes: serial numbers, the
// radioactive source and its activity, the detector's and the voltage's
// limits, and up to five component versions.
using System;
using System.Collections.Generic;

namespace Zel.Dotnet
{
    /// <summary>
    /// A decay rate and the date it refers to.
    /// </summary>
    public sealed class SourceActivity
    {
        public double SourceDecayRate { get; set; }
        public DateTimeOffset SourceActivityDate { get; set; }
    }

    /// <summary>
    /// One component's version.
    /// </summary>
    public sealed class ComponentVersion
    {
        public string ComponentName { get; set; }
        public string Version { get; set; }
    }

    public sealed class InstrumentCharacteristics
    {
        public string DppSerialNumber { get; set; }
        public string SerialNumber { get; set; }
        public string SourceSupplier { get; set; }
        public double SourceNominalDecayRate { get; set; }
        public SourceActivity SourceInitialActivity { get; set; } = new SourceActivity();
        public double Resolution { get; set; }
        public double Angle { get; set; }
        public double MinDetectorTemperature { get; set; }
        public double MaxDetectorTemperature { get; set; }
        public double MinAcceleratingVoltage { get; set; }
        public double MaxAcceleratingVoltage { get; set; }
        /// <summary>
        /// At most five.
        /// </summary>
        public List<ComponentVersion> Versions { get; set; } = new List<ComponentVersion>();
    }
}
