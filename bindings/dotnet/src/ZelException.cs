// The failure of one export: which export, the code it answered (0 for a
// boolean export's false) and what that code means.
using System;

namespace Zel.Dotnet
{
    [Serializable]
    public sealed class ZelException : Exception
    {
        public ZelException(string exportName, int code, string meaning)
            : base(exportName + " answered " + code + ": " + meaning)
        {
            ExportName = exportName;
            Code = code;
            Meaning = meaning;
        }

        /// <summary>
        /// The export's name as zel_dotnet.h declares it, e.g. "zel_get_measure".
        /// </summary>
        public string ExportName { get; private set; }

        public int Code { get; private set; }

        public string Meaning { get; private set; }
    }
}
