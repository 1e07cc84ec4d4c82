// The failure of one export: which export, the code it answered (0 for a
// boolean export's false; a negative code is the server's own status) and
// what that code means. Serializable both ways, so that it can cross an
// AppDomain or be stored as any exception can.
using System;
using System.Runtime.Serialization;

namespace Zel.Dotnet
{
    /// <summary>
    /// An export of the library answered a result that means failure: the
    /// exchange failed, or the server refused (then <see cref="Code"/> is the
    /// server's negative status).
    /// </summary>
    [Serializable]
    public sealed class ZelException : Exception
    {
        /// <summary>
        /// The failure of <paramref name="exportName"/>, which answered <paramref name="code"/>.
        /// </summary>
        public ZelException(string exportName, int code, string meaning)
            : base(exportName + " answered " + code + ": " + meaning)
        {
            ExportName = exportName;
            Code = code;
            Meaning = meaning;
        }

        private ZelException(SerializationInfo info, StreamingContext context) : base(info, context)
        {
            ExportName = info.GetString("ExportName");
            Code = info.GetInt32("Code");
            Meaning = info.GetString("Meaning");
        }

        /// <summary>
        /// The export's name as zel_dotnet.h declares it, e.g. "zel_get_measure".
        /// </summary>
        public string ExportName { get; private set; }

        /// <summary>
        /// The export's result: the library's failure code (2, -1, 1 or 0 for false,
        /// as the export documents), or the server's negative status.
        /// </summary>
        public int Code { get; private set; }

        /// <summary>
        /// What <see cref="Code"/> means for this export.
        /// </summary>
        public string Meaning { get; private set; }

        /// <summary>
        /// True when the server itself refused (a negative status).
        /// </summary>
        public bool IsServerRefusal
        {
            get { return Code < 0 && ExportName != "zel_connect"; }
        }

        /// <summary>
        /// Stores the export, code and meaning with the exception's own data.
        /// </summary>
        public override void GetObjectData(SerializationInfo info, StreamingContext context)
        {
            base.GetObjectData(info, context);
            info.AddValue("ExportName", ExportName);
            info.AddValue("Code", Code);
            info.AddValue("Meaning", Meaning);
        }
    }
}
