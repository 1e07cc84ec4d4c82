// Texts across the interface, in UTF-8 (the library passes bytes through
// unchanged, so UTF-8 is what a server speaking UTF-8 sees). Texts sent are
// blocks allocated here and freed after the call; texts received are
// blocks the library allocated with CoTaskMemAlloc, each copied and then
// freed exactly once with Marshal.FreeCoTaskMem.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;

namespace Zel.Dotnet
{
    internal static class Texts
    {
        private static readonly UTF8Encoding Utf8 = new UTF8Encoding(false, false);

        /// <summary>
        /// NUL-terminated UTF-8 bytes of an argument text (null: an empty text).
        /// </summary>
        public static byte[] Argument(string text)
        {
            string t = text ?? "";
            byte[] bytes = new byte[Utf8.GetByteCount(t) + 1];
            Utf8.GetBytes(t, 0, t.Length, bytes, 0);
            return bytes;
        }

        /// <summary>
        /// Copies and frees a block the library handed over. A null pointer
        /// (the library wrote nothing) reads as the empty text. Invalid UTF-8
        /// reads as U+FFFD.
        /// </summary>
        public static string Take(IntPtr block)
        {
            if (block == IntPtr.Zero) return "";
            try
            {
                int length = 0;
                while (Marshal.ReadByte(block, length) != 0) ++length;
                byte[] bytes = new byte[length];
                Marshal.Copy(block, bytes, 0, length);
                return Utf8.GetString(bytes);
            }
            finally
            {
                Marshal.FreeCoTaskMem(block);
            }
        }

        /// <summary>
        /// The texts a record to send points at; freed all at once after the
        /// call, whatever it answered.
        /// </summary>
        public sealed class Outgoing : IDisposable
        {
            private readonly List<IntPtr> blocks = new List<IntPtr>();

            public IntPtr Add(string text)
            {
                byte[] bytes = Argument(text);
                IntPtr block = Marshal.AllocCoTaskMem(bytes.Length);
                blocks.Add(block);
                Marshal.Copy(bytes, 0, block, bytes.Length);
                return block;
            }

            public void Dispose()
            {
                foreach (IntPtr block in blocks) Marshal.FreeCoTaskMem(block);
                blocks.Clear();
            }
        }
    }
}
