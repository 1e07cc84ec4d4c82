// zel-sim in a process of its own for one test: on loopback, on a port it
// picks itself, fast (--speed), ended when the test is done. And the test's
// session: a client connected to it with its observer registered on a free
// port.
using System;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Net;
using System.Net.Sockets;
using System.Text;
using System.Text.RegularExpressions;
using System.Threading;

namespace Zel.Dotnet.Tests
{
    internal sealed class Sim : IDisposable
    {
        public const string Speed = "50";
        // A source twenty times a field instrument's, so that a reading of a
        // few simulated seconds decides.
        public const string RateScale = "20";
        private static readonly Regex Ready = new Regex(@"^zel-sim: serving on TCPIP:[^:]*:(\d+)$");

        private readonly Process process;
        private readonly StringBuilder log = new StringBuilder();

        public int Port { get; private set; }

        private Sim(int port, string[] args)
        {
            var start = new ProcessStartInfo(Runtime.NativeProgram("zel-sim"),
                                             string.Join(" ", new[] { "--port", port.ToString(), "--bind", "127.0.0.1",
                                                                      "--speed", Speed, "--rate-scale", RateScale }.Concat(args)))
            {
                UseShellExecute = false,
                RedirectStandardOutput = true,
                RedirectStandardError = true,
            };
            process = Process.Start(start);
            process.ErrorDataReceived += (s, e) =>
            {
                lock (log) log.AppendLine(e.Data);
            };
            process.BeginErrorReadLine();
            string line = null;
            var reader = new Thread(() => line = process.StandardOutput.ReadLine()) { IsBackground = true };
            reader.Start();
            if (!reader.Join(TimeSpan.FromSeconds(15)) || line == null || !Ready.IsMatch(line))
            {
                Dispose();
                throw new TestFailure("zel-sim did not get ready (first line: " + line + "); its log: " + Log);
            }
            Port = int.Parse(Ready.Match(line).Groups[1].Value);
        }

        public static Sim Start(params string[] args)
        {
            return new Sim(0, args);
        }

        // On a given port: a server that restarts where it was.
        public static Sim StartOn(int port, params string[] args)
        {
            return new Sim(port, args);
        }

        public string Log
        {
            get { lock (log) return log.ToString(); }
        }

        public void Dispose()
        {
            try
            {
                if (!process.HasExited) process.Kill();
                process.WaitForExit(5000);
            }
            catch (InvalidOperationException)
            {
                // Already gone.
            }
            process.Dispose();
        }
    }

    internal static class Ports
    {
        // The port to give RegisterObserver so that the library listens on a
        // port that was free a moment ago (it listens on port + 1).
        public static int ForObserver()
        {
            for (int tries = 0; tries < 50; ++tries)
            {
                var probe = new TcpListener(IPAddress.Any, 0);
                probe.Start();
                int port = ((IPEndPoint)probe.LocalEndpoint).Port;
                probe.Stop();
                if (port > 1) return port - 1;
            }
            throw new TestFailure("no free port for the observer");
        }
    }

    internal sealed class Session : IDisposable
    {
        public readonly Sim Sim;
        public readonly ZelClient Client;

        private Session(Sim sim, ZelClient client)
        {
            Sim = sim;
            Client = client;
        }

        // A client connected to a new zel-sim, its observer registered.
        public static Session Open(params string[] simArgs)
        {
            return Open(new ZelClientOptions(), simArgs);
        }

        public static Session Open(ZelClientOptions options, params string[] simArgs)
        {
            Sim sim = Sim.Start(simArgs);
            ZelClient client = null;
            try
            {
                client = new ZelClient(options);
                client.Connect("127.0.0.1", sim.Port);
                client.RegisterObserver("127.0.0.1", Ports.ForObserver());
                return new Session(sim, client);
            }
            catch
            {
                if (client != null) client.Dispose();
                sim.Dispose();
                throw;
            }
        }

        public void Dispose()
        {
            Client.Dispose();
            Sim.Dispose();
        }
    }

    internal static class Wait
    {
        // Waits until `done` holds, up to `seconds`; false when it never did.
        public static bool Until(Func<bool> done, double seconds)
        {
            var clock = Stopwatch.StartNew();
            while (!done())
            {
                if (clock.Elapsed.TotalSeconds > seconds) return false;
                Thread.Sleep(10);
            }
            return true;
        }
    }
}
