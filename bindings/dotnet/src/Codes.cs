// The server's codes as enums: the decision of a detection, the instrument's
// status, and the log level and component of SetLogLevel. The values are
// the server's (the simulated analyser's, zel-sim, documents them); a value
// the server adds later still arrives, as an unnamed value of the enum.
namespace Zel.Dotnet
{
    /// <summary>
    /// The decision of a lead detection ("decision").
    /// </summary>
    public enum Decision
    {
        /// <summary>Below the threshold, at the configured confidence (0).</summary>
        Negative = 0,

        /// <summary>Above the threshold, at the configured confidence (1).</summary>
        Positive = 1,

        /// <summary>Neither can be said yet (2); also a spectrum without live time.</summary>
        Inconclusive = 2,
    }

    /// <summary>
    /// The instrument's status in a status notification ("status").
    /// </summary>
    public enum InstrumentStatus
    {
        /// <summary>No run is going (0).</summary>
        Idle = 0,

        /// <summary>A measure, calibration, accuracy check or acquisition is going (1).</summary>
        Running = 1,
    }

    /// <summary>
    /// How much a server component logs ("level" of setLogLevel).
    /// </summary>
    public enum LogLevel
    {
        /// <summary>Errors only (0).</summary>
        Error = 0,

        /// <summary>Warnings and errors (1).</summary>
        Warning = 1,

        /// <summary>Information, warnings and errors (2).</summary>
        Information = 2,

        /// <summary>Every call (3).</summary>
        Verbose = 3,
    }

    /// <summary>
    /// The server component whose log level is set ("component" of setLogLevel).
    /// The numbers are the server's; cast another one from its int.
    /// </summary>
    public enum LogComponent
    {
        /// <summary>The measurement server itself (0).</summary>
        Server = 0,
    }
}
