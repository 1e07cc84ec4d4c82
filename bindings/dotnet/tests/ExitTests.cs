// A mono host exits by itself once notifications have arrived: within two
// seconds of returning from Main, after Dispose and also without it (the
// binding cleans up at process exit).
using System;
using System.Diagnostics;
using System.IO;
using System.Threading;

namespace Zel.Dotnet.Tests
{
    internal static class ExitTests
    {
        private const double Limit = 2.0;  // seconds from "ending" to the exit

        private static void HostExits(string mode)
        {
            using (Sim sim = Sim.Start())
            {
                var start = new ProcessStartInfo("mono", "--debug \"" + Path.Combine(Options.Bin, "ZelExitHost.exe") +
                                                         "\" " + sim.Port + " " + mode)
                {
                    UseShellExecute = false,
                    RedirectStandardOutput = true,
                };
                using (Process host = Process.Start(start))
                {
                    string line = null;
                    var reader = new Thread(() =>
                    {
                        string l;
                        while ((l = host.StandardOutput.ReadLine()) != null)
                            if (l == "ending") { line = l; break; }
                    }) { IsBackground = true };
                    reader.Start();
                    bool ending = reader.Join(TimeSpan.FromSeconds(45));
                    var clock = Stopwatch.StartNew();
                    bool exited = ending && host.WaitForExit((int)(Limit * 1000));
                    double seconds = clock.Elapsed.TotalSeconds;
                    if (!host.HasExited) host.Kill();
                    Check.True(ending && line == "ending", mode + ": the host got to the end of Main");
                    Check.True(exited, mode + ": still running " + Limit + " s after Main returned");
                    Check.Equal(0, host.ExitCode, mode + ": exit status (1: no detection result arrived)");
                    Console.WriteLine("  " + mode + ": exited " + seconds.ToString("0.000") + " s after Main returned");
                }
            }
        }

        [Case]
        private static void ExitsAfterDispose()
        {
            HostExits("dispose");
        }

        [Case]
        private static void ExitsWithoutDispose()
        {
            HostExits("keep");
        }
    }
}
