// The binding's sample: connect to the analyser's server, print the
// instrument characteristics, run a measure with live progress from the
// events, print its detection result and stored measure, and dispose.
//
//   <runtime> ZelSample.exe <server host> <server port> <this host's address> [observer port]
//
// The library listens for the server's notifications on observer port + 1
// (default 5001), on all interfaces.
using System;
using Zel.Dotnet;

internal static class Sample
{
    private static int Main(string[] args)
    {
        if (args.Length < 3)
        {
            Console.Error.WriteLine("usage: ZelSample.exe <server host> <server port> <this host's address> [observer port]");
            return 2;
        }
        int observerPort = args.Length > 3 ? int.Parse(args[3]) : 5000;
        using (var client = new ZelClient())
        {
            client.StatusChanged += (s, e) =>
                Console.WriteLine("status {0}: {1:0.0} degrees, {2:0.0} kV, ready {3}", e.Status,
                                  e.Conditions.Temperature, e.Conditions.AcceleratingVoltage,
                                  e.Conditions.ReadyForAcquisition);
            client.SpectrumReceived += (s, e) =>
                Console.WriteLine("spectrum: {0:0.0} s live, {1} counts", e.Information.LiveTime.TotalSeconds,
                                  Sum(e.Data));
            client.HandlerFailed += (s, e) => Console.Error.WriteLine("{0} handler failed: {1}", e.EventName, e.Exception);

            client.Connect(args[0], int.Parse(args[1]));
            InstrumentCharacteristics c = client.GetCharacteristics();
            Console.WriteLine("instrument {0} (DPP {1}), source from {2}, resolution {3} eV", c.SerialNumber,
                              c.DppSerialNumber, c.SourceSupplier, c.Resolution);
            foreach (ComponentVersion v in c.Versions) Console.WriteLine("  {0} {1}", v.ComponentName, v.Version);

            client.RegisterObserver(args[2], observerPort);
            MeasureResult result;
            try
            {
                // Starts the measure; completes with its own detection result and stored measure.
                result = client.MeasureAsync(1, new[] { "sample=wall" }, true, TimeSpan.FromMinutes(2)).Result;
            }
            catch (AggregateException e)
            {
                Console.Error.WriteLine("the measure failed: " + e.InnerException.Message);
                return 1;
            }
            DetectionResult d = result.Detection;
            Console.WriteLine("lead {0:0.00} +/- {1:0.00} mg/cm2, decision {2}", d.Value, d.Sigma, d.Decision);
            Console.WriteLine("measure {0}: {1:0.0} s live, {2} counts", result.MeasureId,
                              result.Measure.SpectrumInformation.LiveTime.TotalSeconds, Sum(result.Measure.Spectrum));
        }
        return 0;
    }

    private static long Sum(int[] counts)
    {
        long total = 0;
        foreach (int n in counts) total += n;
        return total;
    }
}
