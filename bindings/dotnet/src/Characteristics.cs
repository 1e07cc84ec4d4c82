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
        /// <summary>The server's "sourceDecayRate".</summary>
        public double SourceDecayRate { get; set; }
        /// <summary>The server's "sourceActivityDate", a date.</summary>
        public DateTimeOffset SourceActivityDate { get; set; }
    }

    /// <summary>
    /// One component's version.
    /// </summary>
    public sealed class ComponentVersion
    {
        /// <summary>The server's "componentName".</summary>
        public string ComponentName { get; set; }
        /// <summary>The server's "version".</summary>
        public string Version { get; set; }
    }

    /// <summary>
    /// The instrument: serial numbers, radioactive source, resolution, angle, limits and component versions.
    /// </summary>
    public sealed class InstrumentCharacteristics
    {
        /// <summary>The server's "dppSerialNumber".</summary>
        public string DppSerialNumber { get; set; }
        /// <summary>The server's "serialNumber".</summary>
        public string SerialNumber { get; set; }
        /// <summary>The server's "sourceSupplier".</summary>
        public string SourceSupplier { get; set; }
        /// <summary>The server's "sourceNominalDecayRate".</summary>
        public double SourceNominalDecayRate { get; set; }
        /// <summary>The server's "sourceInitialActivity".</summary>
        public SourceActivity SourceInitialActivity { get; set; } = new SourceActivity();
        /// <summary>The server's "resolution".</summary>
        public double Resolution { get; set; }
        /// <summary>The server's "angle".</summary>
        public double Angle { get; set; }
        /// <summary>The server's "minDetectorTemperature".</summary>
        public double MinDetectorTemperature { get; set; }
        /// <summary>The server's "maxDetectorTemperature".</summary>
        public double MaxDetectorTemperature { get; set; }
        /// <summary>The server's "minAcceleratingVoltage".</summary>
        public double MinAcceleratingVoltage { get; set; }
        /// <summary>The server's "maxAcceleratingVoltage".</summary>
        public double MaxAcceleratingVoltage { get; set; }
        /// <summary>
        /// At most five.
        /// </summary>
        public List<ComponentVersion> Versions { get; set; } = new List<ComponentVersion>();
    }
}
