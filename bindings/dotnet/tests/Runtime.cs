// The runtime these tests run on, so that each group runs the same on mono
// under Linux and on the 32-bit .NET runtime under Wine: the names of the
// programs beside the library, and how to start another managed program on
// this very runtime.
using System;
using System.Diagnostics;
using System.IO;

namespace Zel.Dotnet.Tests
{
    internal static class Runtime
    {
        public static readonly bool IsMono = Type.GetType("Mono.Runtime") != null;
        public static readonly bool IsWindows = Environment.OSVersion.Platform == PlatformID.Win32NT;

        public static string Name
        {
            get { return (IsMono ? "mono" : ".NET") + (IsWindows ? " on Windows" : " on Linux"); }
        }

        // A native program in the bin folder (zel-sim, the probe).
        public static string NativeProgram(string name)
        {
            return Path.Combine(Options.Bin, IsWindows ? name + ".exe" : name);
        }

        // Starts a managed program of the bin folder with the runtime that runs
        // this process (mono, or dotnet.exe with the program's runtimeconfig.json).
        public static ProcessStartInfo Managed(string program, string args, string folder = null)
        {
            string runtime = Process.GetCurrentProcess().MainModule.FileName;
            string prefix = IsMono ? "--debug " : "";
            string path = Path.Combine(folder ?? Options.Bin, program);
            return new ProcessStartInfo(runtime, prefix + "\"" + path + "\" " + args)
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
            };
        }
    }
}
