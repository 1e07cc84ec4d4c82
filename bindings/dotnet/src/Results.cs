// What each export's results mean: which code is success, and the meaning
// of the others, one table of result kinds and one of exports. Boolean
// results are taken as 1 (true) and 0 (false). A negative integer result
// is the server's own status: it refused.
using System;
using System.Collections.Generic;

namespace Zel.Dotnet
{
    internal static class Results
    {
        private const string ExchangeFailed =
            "the exchange failed (middleware failure, lost connection, malformed reply or time-out), " +
            "or no server is bound";

        private const string Refused = "refused by the server (its negative status)";

        private sealed class Kind
        {
            public Func<int, bool> Succeeded;
            public Dictionary<int, string> Meanings;
            public string Otherwise;
            // The meaning of a negative code where it is the server's status.
            public string Negative;
        }

        // 0 accepted; a negative status refused by the server; 2 failure.
        private static readonly Kind Exchange = new Kind
        {
            Succeeded = c => c == 0,
            Meanings = new Dictionary<int, string> { { 2, ExchangeFailed } },
            Otherwise = "an unexpected result",
            Negative = Refused,
        };

        // Reads the server's configuration first: a refused read writes nothing.
        private static readonly Kind WriteConfiguration = new Kind
        {
            Succeeded = c => c == 0,
            Meanings = new Dictionary<int, string> { { 2, ExchangeFailed } },
            Otherwise = "an unexpected result",
            Negative = "refused by the server (its negative status): either its configuration could not be read " +
                       "first, and nothing was written, or the write was refused",
        };

        private static readonly Kind Flag = new Kind
        {
            Succeeded = c => c == 1,
            Meanings = new Dictionary<int, string> { { 0, "refused by the server, or " + ExchangeFailed } },
            Otherwise = "an unexpected result",
        };

        private static readonly Kind MeasureFlag = new Kind
        {
            Succeeded = c => c == 1,
            Meanings = new Dictionary<int, string>
            {
                { 0, "the server's status was not 1 (no such measure, or refused), or " + ExchangeFailed },
            },
            Otherwise = "an unexpected result",
        };

        private static readonly Kind Accepted = new Kind
        {
            Succeeded = c => c == 1,
            Meanings = new Dictionary<int, string> { { 0, "refused by the server" }, { 2, ExchangeFailed } },
            Otherwise = "an unexpected result",
        };

        // The server's own status; 2 is also the library's failure code, so
        // a server answering 2 reads as a failure.
        private static readonly Kind ServerStatus = new Kind
        {
            Succeeded = c => c >= 0 && c != 2,
            Meanings = new Dictionary<int, string> { { 2, ExchangeFailed } },
            Otherwise = "refused by the server (a negative status)",
        };

        private static readonly Kind Connect = new Kind
        {
            Succeeded = c => c == 0,
            Meanings = new Dictionary<int, string>
            {
                { -1, "no server could be bound at that host and port (an earlier binding stays in use)" },
                { 2, "middleware failure" },
            },
            Otherwise = "an unexpected result",
        };

        private static readonly Kind Register = new Kind
        {
            Succeeded = c => c == 0,
            Meanings = new Dictionary<int, string>
            {
                { 1, "not registered: an observer is already registered, or the observer's endpoint " +
                     "(port + 1, all interfaces) could not be opened" },
                { 2, "not registered: the server could not be told, so the client withdrew the local registration" },
            },
            Otherwise = "an unexpected result",
            Negative = Refused + "; the local registration was undone, so a later call can register again",
        };

        private static readonly Kind Unregister = new Kind
        {
            Succeeded = c => c == 0,
            Meanings = new Dictionary<int, string>
            {
                { 1, "nothing was registered" },
                { 2, "not connected (nothing changed), or middleware failure" },
            },
            Otherwise = "an unexpected result",
            Negative = Refused + "; the local side was withdrawn all the same",
        };

        private static readonly Dictionary<string, Kind> Exports = new Dictionary<string, Kind>
        {
            { "zel_connect", Connect },
            { "zel_disconnect", Exchange },
            { "zel_startCalibration", Exchange },
            { "zel_abort", Flag },
            { "startAccuracyCheck", ServerStatus },
            { "zel_acquisition_byCount", Accepted },
            { "zel_acquisition_byDuration", Accepted },
            { "zel_request_stop_measure", Exchange },
            { "zel_reset_configuration", Flag },
            { "zel_set_logLevel", Flag },
            { "zel_get_characteristics", Exchange },
            { "zel_set_characteristics", Exchange },
            { "zel_start_measure", Exchange },
            { "zel_get_configuration", Exchange },
            { "zel_set_configuration", WriteConfiguration },
            { "zel_get_lastMeasure", MeasureFlag },
            { "getLastMeasures", MeasureFlag },
            { "zel_get_measure", MeasureFlag },
            { "zel_registerObserver", Register },
            { "zel_unregisterObserver", Unregister },
        };

        public static bool Succeeded(string export, int code)
        {
            return Exports[export].Succeeded(code);
        }

        /// <summary>
        /// Throws the export's ZelException unless the code means success.
        /// </summary>
        public static int Check(string export, int code)
        {
            Kind kind = Exports[export];
            if (kind.Succeeded(code)) return code;
            string meaning;
            if (!kind.Meanings.TryGetValue(code, out meaning))
                meaning = code < 0 && kind.Negative != null ? kind.Negative : kind.Otherwise;
            throw new ZelException(export, code, meaning);
        }

        public static int Check(string export, bool result)
        {
            return Check(export, result ? 1 : 0);
        }
    }
}
