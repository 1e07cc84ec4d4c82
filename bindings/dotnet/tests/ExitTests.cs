// Hosts in processes of their own, on the runtime that runs the tests. One exits by itself once
// notifications have arrived, within two seconds of returning from Main,
// after Dispose and also without it (the binding cleans up at process exit).
// The sample runs a whole measure against zel-sim.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Threading;

namespace Zel.Dotnet.Tests
{
    internal static class ExitTests
    {
        private const double Limit = 2.0;  // seconds from "ending" to the exit

        // On the runtime that runs the tests: mono, or dotnet.exe under Wine.
        private static Process StartManaged(string program, string args)
        {
            return Process.Start(Runtime.Managed(program, args));
        }

        // Reads the host's output on a thread of its own until `last` (or the
        // end); false when that took longer than `seconds`.
        private static bool ReadUntil(Process host, string last, List<string> lines, double seconds)
        {
            var reader = new Thread(() =>
            {
                string l;
                while ((l = host.StandardOutput.ReadLine()) != null)
                {
                    lock (lines) lines.Add(l);
                    if (l == last) break;
                }
            }) { IsBackground = true };
            reader.Start();
            return reader.Join(TimeSpan.FromSeconds(seconds));
        }

        private static void HostExits(string mode)
        {
            using (Sim sim = Sim.Start())
            using (Process host = StartManaged("ZelExitHost.exe", sim.Port + " " + mode))
            {
                var lines = new List<string>();
                bool ending = ReadUntil(host, "ending", lines, 45) && lines.Contains("ending");
                var clock = Stopwatch.StartNew();
                bool exited = ending && host.WaitForExit((int)(Limit * 1000));
                double seconds = clock.Elapsed.TotalSeconds;
                if (!host.HasExited) host.Kill();
                Check.True(ending, mode + ": the host got to the end of Main");
                Check.True(exited, mode + ": still running " + Limit + " s after Main returned");
                Check.Equal(0, host.ExitCode, mode + ": exit status (1: no detection result arrived)");
                Console.WriteLine("  " + mode + ": exited " + seconds.ToString("0.000") + " s after Main returned");
            }
        }

        // Every way a host ends its session, and none: Dispose, nothing (the
        // binding cleans up at process exit), Disconnect alone, Disconnect then
        // Dispose (the observer is unregistered while still connected).
        [Case]
        private static void ExitsHoweverTheSessionEnds()
        {
            foreach (string mode in new[] { "dispose", "keep", "disconnect", "disconnect-dispose" }) HostExits(mode);
        }

        [Case]
        private static void SampleRunsAMeasureAgainstTheSimulator()
        {
            using (Sim sim = Sim.Start())
            using (Process sample = StartManaged("ZelSample.exe", "127.0.0.1 " + sim.Port + " 127.0.0.1 " + Ports.ForObserver()))
            {
                var lines = new List<string>();
                bool ended = ReadUntil(sample, null, lines, 45) && sample.WaitForExit(5000);
                if (!sample.HasExited) sample.Kill();
                string output = string.Join("\n", lines);
                Check.True(ended, "the sample ended; it printed:\n" + output);
                Check.Equal(0, sample.ExitCode, "the sample's exit status; it printed:\n" + output);
                Check.True(lines.Exists(l => l.StartsWith("instrument ZEL-SIM")), "characteristics printed:\n" + output);
                Check.True(lines.Exists(l => l.StartsWith("spectrum: ")), "live progress printed:\n" + output);
                Check.True(lines.Exists(l => l.StartsWith("lead ")), "the detection result printed:\n" + output);
            }
        }

        // A folder with the binding and the library but not the by-value
        // helper: under mono a record sent by value is refused with the
        // helper's name (mono would have to copy it itself, and can abort
        // doing so); on .NET the export is called directly and the record goes.
        [Case]
        private static void WithoutTheByValueHelper()
        {
            string folder = Path.Combine(Path.GetTempPath(), "zel-dotnet-nohelper-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(folder);
            try
            {
                foreach (string file in Directory.GetFiles(Options.Bin))
                {
                    string name = Path.GetFileName(file);
                    bool wanted = name.EndsWith(".dll") || name.Contains(".so") || name.StartsWith("ZelExitHost.");
                    if (wanted && !name.Contains("byvalue")) File.Copy(file, Path.Combine(folder, name));
                }
                using (Sim sim = Sim.Start())
                {
                    ProcessStartInfo start = Runtime.Managed("ZelExitHost.exe", sim.Port + " byvalue", folder);
                    start.EnvironmentVariables["LD_LIBRARY_PATH"] = folder;
                    using (Process host = Process.Start(start))
                    {
                        var lines = new List<string>();
                        bool ended = ReadUntil(host, null, lines, 30) && host.WaitForExit(5000);
                        if (!host.HasExited) host.Kill();
                        string output = string.Join("\n", lines);
                        Check.True(ended, "the host ended; it printed:\n" + output);
                        if (Runtime.IsMono)
                        {
                            Check.Equal(3, host.ExitCode, "refused under mono; it printed:\n" + output);
                            Check.True(output.Contains("zel-dotnet-byvalue"), "the refusal names the helper:\n" + output);
                        }
                        else
                        {
                            Check.Equal(0, host.ExitCode, "sent directly on .NET; it printed:\n" + output);
                        }
                    }
                }
            }
            finally
            {
                Directory.Delete(folder, true);
            }
        }
    }
}
