// A host that ends by returning from Main once notifications have arrived,
// after one of the ways a host ends its session (or none), and a host that
// sends a record by value, for a folder without the by-value helper.
//
//   <runtime> ZelExitHost.exe <zel-sim port> dispose|keep|disconnect|disconnect-dispose|byvalue
//
// Prints "ending" just before Main returns; exit status 0, 1 when no
// detection result arrived; byvalue: 0 when the record was sent, 3 when the
// binding refused for want of the helper (the message on the next line).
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
        string mode = args[1];
        var client = new ZelClient();
        client.Connect("127.0.0.1", port);
        if (mode == "byvalue") return SendByValue(client);

        var detected = new ManualResetEvent(false);
        client.DetectionReceived += (s, e) => detected.Set();
        client.RegisterObserver("127.0.0.1", FreePort() - 1);
        client.StartMeasure(1, new[] { "lead=1.0" }, true);
        bool ok = detected.WaitOne(TimeSpan.FromSeconds(30));
        if (mode == "disconnect" || mode == "disconnect-dispose") client.Disconnect();
        if (mode == "dispose" || mode == "disconnect-dispose") client.Dispose();
        Console.WriteLine("ending");
        Console.Out.Flush();
        return ok ? 0 : 1;
    }

    private static int SendByValue(ZelClient client)
    {
        InstrumentCharacteristics c = client.GetCharacteristics();
        try
        {
            client.SetCharacteristics(c);
        }
        catch (DllNotFoundException e)
        {
            Console.WriteLine("refused");
            Console.WriteLine(e.Message);
            return 3;
        }
        Console.WriteLine("sent");
        client.Dispose();
        return 0;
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
