// The C# record declarations against the native layout. The native
// figures come from a probe compiled from zel_dotnet.h (never from the
// library): the host's own build for the layout the marshaller must match
// in this process, and the Win32 build, run under Wine, for the x86 layout,
// which is compared with the declarations laid out by the x86 rules
// (4-byte pointers, 8-byte doubles and 64-bit integers on 8-byte
// boundaries).
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;

namespace Zel.Dotnet.Tests
{
    // A record's layout: its size and each field's offset and size.
    internal sealed class Layout
    {
        public int Size;
        public readonly Dictionary<string, int[]> Fields = new Dictionary<string, int[]>();
    }

    internal static class Layouts
    {
        // The figures the probe command prints, by record name.
        public static Dictionary<string, Layout> FromProbe(string[] command)
        {
            Check.True(command.Length > 0, "no probe command given after --");
            var start = new ProcessStartInfo(command[0], string.Join(" ", command.Skip(1).Select(Quote)))
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
            };
            var records = new Dictionary<string, Layout>();
            using (Process probe = Process.Start(start))
            {
                string line;
                while ((line = probe.StandardOutput.ReadLine()) != null)
                {
                    string[] w = line.Trim().Split(' ');
                    if (w.Length == 3 && w[0] == "record")
                        records[w[1]] = new Layout { Size = int.Parse(w[2]) };
                    else if (w.Length == 4 && w[0] == "field")
                    {
                        string[] name = w[1].Split('.');
                        records[name[0]].Fields[name[1]] = new[] { int.Parse(w[2]), int.Parse(w[3]) };
                    }
                }
                probe.WaitForExit();
                Check.Equal(0, probe.ExitCode, "exit status of the probe");
            }
            Check.True(records.Count > 0, "the probe printed no records");
            return records;
        }

        // Every record that Native declares.
        public static IEnumerable<Type> Declared()
        {
            return typeof(Native).GetNestedTypes(BindingFlags.Public)
                                 .Where(t => t.IsValueType && !t.IsEnum && t.IsLayoutSequential);
        }

        public static FieldInfo[] FieldsOf(Type record)
        {
            return record.GetFields(BindingFlags.Public | BindingFlags.Instance);
        }

        public static int Capacity(FieldInfo f)
        {
            var marshal = (MarshalAsAttribute)Attribute.GetCustomAttribute(f, typeof(MarshalAsAttribute));
            return marshal == null ? 1 : marshal.SizeConst;
        }

        // Both sides name the same records and fields, and agree on each
        // figure; `layoutOf` lays out a declared record.
        public static void Compare(Dictionary<string, Layout> native, Func<Type, Layout> layoutOf)
        {
            var declared = Declared().ToDictionary(t => t.Name);
            Check.Equal("", string.Join(" ", native.Keys.Except(declared.Keys)), "records the C# side lacks");
            Check.Equal("", string.Join(" ", declared.Keys.Except(native.Keys)), "records the header lacks");
            var wrong = new List<string>();
            foreach (Type t in declared.Values)
            {
                Layout want = native[t.Name], got = layoutOf(t);
                if (want.Size != got.Size) wrong.Add(t.Name + " size " + got.Size + " (native " + want.Size + ")");
                Check.Equal("", string.Join(" ", want.Fields.Keys.Except(got.Fields.Keys)), t.Name + ": fields the C# side lacks");
                Check.Equal("", string.Join(" ", got.Fields.Keys.Except(want.Fields.Keys)), t.Name + ": fields the header lacks");
                foreach (var f in want.Fields)
                {
                    int[] g = got.Fields[f.Key];
                    if (g[0] != f.Value[0] || g[1] != f.Value[1])
                        wrong.Add(t.Name + "." + f.Key + " at " + g[0] + " size " + g[1] + " (native at " +
                                  f.Value[0] + " size " + f.Value[1] + ")");
                }
            }
            Check.Equal("", string.Join("; ", wrong), "figures that differ");
        }

        // What the marshaller of this process makes of a declaration.
        public static Layout Marshalled(Type record)
        {
            var layout = new Layout { Size = Marshal.SizeOf(record) };
            foreach (FieldInfo f in FieldsOf(record))
            {
                Type element = f.FieldType.IsArray ? f.FieldType.GetElementType() : f.FieldType;
                layout.Fields[f.Name] = new[] { (int)Marshal.OffsetOf(record, f.Name),
                                                Marshal.SizeOf(element) * Capacity(f) };
            }
            return layout;
        }

        // A declaration laid out by the rules of a 32-bit Windows process.
        public static Layout X86(Type record)
        {
            int align;
            return X86(record, out align);
        }

        private static Layout X86(Type record, out int align)
        {
            var layout = new Layout();
            int offset = 0;
            align = 1;
            foreach (FieldInfo f in FieldsOf(record))
            {
                Type element = f.FieldType.IsArray ? f.FieldType.GetElementType() : f.FieldType;
                int size, a;
                X86Scalar(element, out size, out a);
                size *= Capacity(f);
                offset = (offset + a - 1) / a * a;
                layout.Fields[f.Name] = new[] { offset, size };
                offset += size;
                align = Math.Max(align, a);
            }
            layout.Size = (offset + align - 1) / align * align;
            return layout;
        }

        private static void X86Scalar(Type t, out int size, out int align)
        {
            if (t == typeof(IntPtr) || t == typeof(int)) size = align = 4;
            else if (t == typeof(long) || t == typeof(double)) size = align = 8;
            else if (t == typeof(byte)) size = align = 1;
            else if (t.IsValueType && !t.IsPrimitive)
            {
                size = X86(t, out align).Size;
            }
            else throw new TestFailure("no x86 rule for " + t.Name);
        }

        private static string Quote(string arg)
        {
            return "\"" + arg.Replace("\"", "\\\"") + "\"";
        }
    }

    internal static class LayoutTests
    {
        [Case]
        private static void DeclarationsMatchTheNativeLayoutOfThisProcess()
        {
            Layouts.Compare(Layouts.FromProbe(Options.Probe), Layouts.Marshalled);
        }
    }

    internal static class LayoutX86Tests
    {
        [Case]
        private static void DeclarationsLaidOutForX86MatchTheWin32Build()
        {
            Dictionary<string, Layout> win32 = Layouts.FromProbe(Options.Probe);
            Check.Equal(2240, win32["InstrumentConfigurationRecord"].Size, "Win32 configuration record");
            Check.Equal(32832, win32["MeasureDetailRecord"].Size, "Win32 measure detail record");
            Layouts.Compare(win32, Layouts.X86);
        }
    }
}
