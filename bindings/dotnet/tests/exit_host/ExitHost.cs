// A host that ends by returning from Main once notifications have arrived,
// with or without disposing its client first.
//
//   mono ZelExitHost.exe <zel-sim port> dispose|keep
//
// Prints "ending" just before Main returns; exit status 0, or 1 when no
// detection result arrived.
using System;
using System.Globalization;
using System.Net;
using System.Net.Sockets;
using System.Threading;
using Zel.Dotnet;

internal static class ExitHost
{
    private static int Main(string[] args)
    {
        int port = int.Parse(args[0], CultureInfo.InvariantCulture);
        bool dispose = args[1] == "dispose";
        var client = new ZelClient();
        var detected = new ManualResetEvent(false);
        client.DetectionReceived += (s, e) => detected.Set();
        client.Connect("127.0.0.1", port);
        client.RegisterObserver("127.0.0.1", FreePort() - 1);
        client.StartMeasure(1, new[] { "lead=1.0" }, true);
        bool ok = detected.WaitOne(TimeSpan.FromSeconds(30));
        if (dispose) client.Dispose();
        Console.WriteLine("ending");
        Console.Out.Flush();
        return ok ? 0 : 1;
    }

    private static int FreePort()
    {
        var probe = new TcpListener(IPAddress.Any, 0);
        probe.Start();
        int p = ((IPEndPoint)probe.LocalEndpoint).Port;
        probe.Stop();
        return p;
    }
}
