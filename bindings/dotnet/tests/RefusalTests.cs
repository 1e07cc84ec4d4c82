// A refusal by the server (its negative status; zel-sim's `status` fault
// answers -1) reaches the host: the export's ZelException with the status
// in it, false from the Try form and null for its value; a refused read of
// the configuration cannot be written back as zeros, a refused first read
// inside SetConfiguration writes nothing, and a refused registration leaves
// the client unregistered and able to register again. And the refusals a
// real instrument gives: a start while a run goes, a stop with none.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Threading;

namespace Zel.Dotnet.Tests
{
    internal static class RefusalTests
    {
        private sealed class RefusalCase
        {
            public string Operation;   // the server's operation, refused once
            public string Export;
            public int Code;           // -1, or 0 for a boolean export's false
            public Action<ZelClient> Call;
            public Func<ZelClient, object> Try;  // null: the export has no Try form; else null or the value
        }

        private static readonly RefusalCase[] Cases =
        {
            new RefusalCase { Operation = "getInstrumentCharacteristics", Export = "zel_get_characteristics", Code = -1,
                              Call = c => c.GetCharacteristics(),
                              Try = c => { InstrumentCharacteristics v; return c.TryGetCharacteristics(out v) ? v : null; } },
            new RefusalCase { Operation = "setInstrumentCharacteristics", Export = "zel_set_characteristics", Code = -1,
                              Call = c => c.SetCharacteristics(c.GetCharacteristics()) },
            new RefusalCase { Operation = "getZELConfiguration", Export = "zel_get_configuration", Code = -1,
                              Call = c => c.GetConfiguration(),
                              Try = c => { InstrumentConfiguration v; return c.TryGetConfiguration(out v) ? v : null; } },
            new RefusalCase { Operation = "setZELConfiguration", Export = "zel_set_configuration", Code = -1,
                              Call = c => c.SetConfiguration(c.GetConfiguration()) },
            new RefusalCase { Operation = "startMeasure", Export = "zel_start_measure", Code = -1,
                              Call = c => c.StartMeasure(1, new string[0], true) },
            new RefusalCase { Operation = "startCalibration", Export = "zel_startCalibration", Code = -1,
                              Call = c => c.StartCalibration() },
            new RefusalCase { Operation = "requestStopMeasure", Export = "zel_request_stop_measure", Code = -1,
                              Call = c => c.RequestStopMeasure() },
            new RefusalCase { Operation = "abort", Export = "zel_abort", Code = 0, Call = c => c.Abort() },
            new RefusalCase { Operation = "resetZELConfiguration", Export = "zel_reset_configuration", Code = 0,
                              Call = c => c.ResetConfiguration() },
            new RefusalCase { Operation = "setLogLevel", Export = "zel_set_logLevel", Code = 0,
                              Call = c => c.SetLogLevel(LogComponent.Server, LogLevel.Information) },
            new RefusalCase { Operation = "getLastMeasures", Export = "getLastMeasures", Code = 0,
                              Call = c => c.GetLastMeasureIds(3),
                              Try = c => { int[] v; return c.TryGetLastMeasureIds(3, out v) ? v : null; } },
        };

        private static void Refused(RefusalCase r, bool tryForm)
        {
            string what = r.Operation + (tryForm ? " (Try form)" : "");
            using (Sim sim = Sim.Start("--fault", r.Operation + ":status:once"))
            using (var client = new ZelClient())
            {
                client.Connect("127.0.0.1", sim.Port);
                if (r.Operation == "requestStopMeasure") client.StartAcquisition(TimeSpan.FromSeconds(60));
                if (tryForm)
                {
                    Check.True(r.Try(client) == null, what + ": false, and no value");
                }
                else
                {
                    ZelException e = Check.Throws<ZelException>(() => r.Call(client), what);
                    Check.Equal(r.Export, e.ExportName, what + ": export");
                    Check.Equal(r.Code, e.Code, what + ": the server's status");
                    Check.True(e.Code >= 0 || e.IsServerRefusal, what + ": a refusal by the server");
                }
                r.Call(client);  // the refusal was once: the next call is accepted
                if (r.Operation == "requestStopMeasure") return;
                client.Abort();
            }
        }

        [Case]
        private static void EachRefusalThrowsWithTheServersStatus()
        {
            foreach (RefusalCase r in Cases) Refused(r, false);
        }

        [Case]
        private static void EachRefusalAnswersFalseAndNullFromTheTryForm()
        {
            foreach (RefusalCase r in Cases.Where(c => c.Try != null)) Refused(r, true);
        }

        // Read, change one field, write back: a refused read throws, so zeros
        // are never written; a refused first read inside the write writes
        // nothing; either way the server keeps its configuration.
        [Case]
        private static void ARefusedReadThrowsAndARefusedFirstReadWritesNothing()
        {
            using (Sim sim = Sim.Start("--fault", "getZELConfiguration:status:2"))
            using (var client = new ZelClient())
            {
                client.Connect("127.0.0.1", sim.Port);
                InstrumentConfiguration original = client.GetConfiguration();               // read 1: accepted
                var e = Check.Throws<ZelException>(() => client.GetConfiguration(), "a refused read"); // read 2
                Check.Equal(-1, e.Code, "the refused read's status");
                InstrumentConfiguration changed = client.GetConfiguration();                // read 3: accepted
                changed.Acq.Measure.LeadDetectionThreshold += 1.5;
                changed.Dpp.AmptekConfig.Add("RESC=Y;");
                e = Check.Throws<ZelException>(() => client.SetConfiguration(changed), "the write's first read"); // 4
                Check.Equal("zel_set_configuration", e.ExportName, "the write's export");
                Check.Equal(-1, e.Code, "the first read's status");
                Compare.Same(original, client.GetConfiguration(), "the server's configuration, untouched"); // 5
            }
        }

        // A refused registration leaves the client unregistered, with nothing
        // open, and the next one is taken; a refused unregistration still
        // withdraws the local side.
        [Case]
        private static void ARefusedRegistrationLeavesTheClientUnregistered()
        {
            using (Sim sim = Sim.Start("--fault", "registerObserver:status:once", "--fault", "unregisterObserver:status:once"))
            using (var client = new ZelClient())
            {
                int port = Ports.ForObserver();
                client.Connect("127.0.0.1", sim.Port);
                var e = Check.Throws<ZelException>(() => client.RegisterObserver("127.0.0.1", port), "refused");
                Check.Equal(-1, e.Code, "the server's status");
                Check.True(!client.IsObserverRegistered, "not registered after the refusal");
                client.RegisterObserver("127.0.0.1", port);
                Check.True(client.IsObserverRegistered, "registered at the next try");
                var status = new ManualResetEvent(false);
                client.StatusChanged += (o, a) => status.Set();
                Check.True(status.WaitOne(TimeSpan.FromSeconds(10)), "and notified");
                e = Check.Throws<ZelException>(() => client.UnregisterObserver(), "a refused unregistration");
                Check.Equal(-1, e.Code, "its status");
                Check.True(!client.IsObserverRegistered, "withdrawn all the same");
                client.RegisterObserver("127.0.0.1", port);
            }
        }

        // What the instrument cannot do in its state is refused, and the host
        // hears it: a start while a run goes, a calibration during a measure,
        // a stop with nothing running; MeasureAsync fails with the refusal.
        [Case]
        private static void WhatTheInstrumentCannotDoIsRefused()
        {
            using (Session s = Session.Open())
            {
                var stop = Check.Throws<ZelException>(() => s.Client.RequestStopMeasure(), "a stop with nothing running");
                Check.True(stop.IsServerRefusal, "refused by the server: " + stop.Message);
                s.Client.StartAcquisition(TimeSpan.FromSeconds(60));
                var cases = new Dictionary<string, Action>
                {
                    { "a measure while a run goes", () => s.Client.StartMeasure(1, new string[0], true) },
                    { "a calibration while a run goes", () => s.Client.StartCalibration() },
                    { "MeasureAsync while a run goes", () =>
                        {
                            try
                            {
                                s.Client.MeasureAsync(1, new string[0], true).Wait();
                            }
                            catch (AggregateException a)
                            {
                                throw a.InnerException;
                            }
                        } },
                };
                foreach (KeyValuePair<string, Action> c in cases)
                {
                    var e = Check.Throws<ZelException>(c.Value, c.Key);
                    Check.True(e.IsServerRefusal, c.Key + ": refused by the server: " + e.Message);
                }
                s.Client.Abort();
            }
        }
    }
}
