// What a host can get wrong or meet, and the binding must stand: Dispose
// from every state, a host's context that refuses work, a slow handler
// (the bounded queue), a server that restarts (the observer's watch), null
// groups in a record sent, out-of-range counts and ports, an exception sent
// across, a handler's exception with no one listening, and a second client
// in another AppDomain.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Net;
using System.Net.Sockets;
using System.Runtime.Serialization.Formatters.Binary;
using System.Threading;

namespace Zel.Dotnet.Tests
{
    internal static class HardeningTests
    {
        // True when nothing listens on the port any more.
        private static bool PortIsFree(int port)
        {
            var probe = new TcpListener(IPAddress.Any, port);
            try
            {
                probe.Start();
                return true;
            }
            catch (SocketException)
            {
                return false;
            }
            finally
            {
                probe.Stop();
            }
        }

        private sealed class StateCase
        {
            public string Name;
            public Action<ZelClient, Sim, int> Reach;  // (client, server, observer port)
        }

        private static readonly StateCase[] States =
        {
            new StateCase { Name = "new", Reach = (c, s, p) => { } },
            new StateCase { Name = "connected", Reach = (c, s, p) => c.Connect("127.0.0.1", s.Port) },
            new StateCase { Name = "registered", Reach = (c, s, p) =>
                            { c.Connect("127.0.0.1", s.Port); c.RegisterObserver("127.0.0.1", p); } },
            new StateCase { Name = "registered, then disconnected", Reach = (c, s, p) =>
                            { c.Connect("127.0.0.1", s.Port); c.RegisterObserver("127.0.0.1", p); c.Disconnect(); } },
            new StateCase { Name = "registered, the server gone", Reach = (c, s, p) =>
                            { c.Connect("127.0.0.1", s.Port); c.RegisterObserver("127.0.0.1", p); s.Dispose(); } },
            new StateCase { Name = "a registration tried while not connected", Reach = (c, s, p) =>
                            Check.Throws<InvalidOperationException>(() => c.RegisterObserver("127.0.0.1", p),
                                                                    "registering while not connected") },
        };

        // From every state Dispose leaves nothing behind: the observer's port
        // is closed and a new client can register on it at once.
        [Case]
        private static void DisposeEndsCleanlyFromEveryState()
        {
            foreach (StateCase state in States)
            {
                using (Sim sim = Sim.Start())
                {
                    int port = Ports.ForObserver();
                    var client = new ZelClient();
                    state.Reach(client, sim, port);
                    var clock = Stopwatch.StartNew();
                    client.Dispose();
                    Check.True(clock.Elapsed.TotalSeconds < 5, state.Name + ": Dispose took " + clock.Elapsed);
                    Check.True(!client.IsObserverRegistered && !client.IsConnected, state.Name + ": nothing left");
                    Check.True(PortIsFree(port + 1), state.Name + ": the observer's port is closed");
                }
                using (Sim sim = Sim.Start())
                using (var next = new ZelClient())
                {
                    next.Connect("127.0.0.1", sim.Port);
                    next.RegisterObserver("127.0.0.1", Ports.ForObserver());
                }
            }
        }

        // Disconnect while registered tells the server first, so its observer
        // is gone on both sides and the port is closed.
        [Case]
        private static void DisconnectUnregistersFirst()
        {
            using (Sim sim = Sim.Start())
            using (var client = new ZelClient())
            {
                int port = Ports.ForObserver();
                client.Connect("127.0.0.1", sim.Port);
                client.RegisterObserver("127.0.0.1", port);
                client.Disconnect();
                Check.True(!client.IsObserverRegistered, "unregistered by Disconnect");
                Check.True(PortIsFree(port + 1), "the observer's port is closed");
                client.Connect("127.0.0.1", sim.Port);
                client.RegisterObserver("127.0.0.1", port);  // the server takes it again
                Check.True(client.IsObserverRegistered, "registered again");
            }
        }

        private sealed class ClosedContext : SynchronizationContext
        {
            public int Refused;

            public override void Post(SendOrPostCallback d, object state)
            {
                Interlocked.Increment(ref Refused);
                throw new InvalidOperationException("the window is closed");
            }
        }

        // A context whose Post throws loses those events, says so through
        // HandlerFailed, and the process and the client go on.
        [Case]
        private static void AContextThatRefusesWorkIsReportedNotFatal()
        {
            var context = new ClosedContext();
            var failures = new List<HandlerFailedEventArgs>();
            using (Session s = Session.Open(new ZelClientOptions { EventContext = context }))
            {
                s.Client.HandlerFailed += (o, e) => { lock (failures) failures.Add(e); };
                Check.True(Wait.Until(() => { lock (failures) return failures.Count >= 2; }, 15),
                           "refusals reported: " + failures.Count);
                lock (failures)
                {
                    Check.Equal("SynchronizationContext.Post", failures[0].EventName, "reported as the context's");
                    Check.True(failures[0].Exception is InvalidOperationException, "with its exception");
                }
                s.Client.GetCharacteristics();
            }
            Check.True(context.Refused >= 2, "the context was asked");
        }

        // A spectrum handler that blocks: the spectra waiting stay within the
        // bound, the oldest dropped and counted; every status and the detection
        // arrive, and the last spectrum delivered is the run's last.
        [Case]
        private static void ASlowHandlerKeepsTheQueueBounded()
        {
            const int Bound = 4;
            var options = new ZelClientOptions { MaxQueuedSpectra = Bound };
            using (Session s = Session.Open(options))
            {
                var release = new ManualResetEvent(false);
                var got = new Received(s.Client);
                s.Client.SpectrumReceived += (o, e) => release.WaitOne();
                int statusesBefore = s.Client.Events.Posted(typeof(Native.StatusNotificationRecord));
                s.Client.StartAcquisition(TimeSpan.FromSeconds(10));  // 40 spectra at 250 ms
                Check.True(Wait.Until(() => s.Client.DroppedSpectra > 0, 15), "spectra were dropped");
                Thread.Sleep(300);
                release.Set();
                Check.True(Wait.Until(() => got.Count(got.Detections) > 0, 30), "the detection arrives");
                Check.True(Wait.Until(() => s.Client.Events.Waiting == 0, 10), "the queue drains");
                Check.True(s.Client.Events.MostSpectraWaiting <= Bound,
                           "spectra waiting at most: " + s.Client.Events.MostSpectraWaiting);
                int statusesPosted = s.Client.Events.Posted(typeof(Native.StatusNotificationRecord)) - statusesBefore;
                Check.True(Wait.Until(() => got.Count(got.Statuses) >= statusesPosted, 5),
                           "every status delivered: " + got.Count(got.Statuses) + " of " + statusesPosted);
                int id = s.Client.GetLastMeasureId();
                Check.True(got.Last(got.Spectra).Data.SequenceEqual(s.Client.GetMeasure(id).Spectrum),
                           "the last spectrum delivered is the run's last");
                Console.WriteLine("  " + s.Client.DroppedSpectra + " spectra dropped, " + got.Count(got.Spectra) +
                                  " delivered, " + statusesPosted + " statuses");
            }
        }

        // The server restarts on its port: its status notifications stop, the
        // client withdraws the observer and says so; with re-registration on,
        // it registers again once the server is back and statuses flow again.
        [Case]
        private static void AServerRestartIsNoticedAndTheObserverRegisteredAgain()
        {
            foreach (bool reregister in new[] { true, false })
            {
                string what = reregister ? "re-registering" : "by hand";
                var options = new ZelClientOptions
                {
                    ObserverTimeout = TimeSpan.FromSeconds(0.5),
                    ReregisterAfterReconnect = reregister,
                    ReregisterInterval = TimeSpan.FromSeconds(0.2),
                };
                Sim sim = Sim.Start();
                int simPort = sim.Port, observerPort = Ports.ForObserver();
                using (var client = new ZelClient(options))
                {
                    var lost = new ManualResetEvent(false);
                    var restored = new ManualResetEvent(false);
                    ObserverLostEventArgs lostArgs = null;
                    client.ObserverLost += (o, e) => { lostArgs = e; lost.Set(); };
                    client.ObserverRestored += (o, e) => restored.Set();
                    client.Connect("127.0.0.1", simPort);
                    client.RegisterObserver("127.0.0.1", observerPort);
                    Thread.Sleep(700);
                    Check.True(!lost.WaitOne(0), what + ": not lost while statuses come");

                    sim.Dispose();
                    Check.True(lost.WaitOne(TimeSpan.FromSeconds(15)), what + ": ObserverLost raised");
                    Check.True(!client.IsObserverRegistered, what + ": no longer registered");
                    Check.True(lostArgs.Silence >= options.ObserverTimeout, what + ": silence " + lostArgs.Silence);
                    Check.Equal(reregister, lostArgs.WillReregister, what + ": says whether it registers again");

                    sim = Sim.StartOn(simPort);
                    client.GetCharacteristics();  // calls recover by themselves
                    if (reregister)
                        Check.True(restored.WaitOne(TimeSpan.FromSeconds(15)), what + ": ObserverRestored raised");
                    else
                        client.RegisterObserver("127.0.0.1", observerPort);
                    Check.True(client.IsObserverRegistered, what + ": registered again");
                    var status = new ManualResetEvent(false);
                    client.StatusChanged += (o, e) => status.Set();
                    Check.True(status.WaitOne(TimeSpan.FromSeconds(10)), what + ": statuses flow again");
                }
                sim.Dispose();
            }
        }

        private sealed class NullCase
        {
            public string Name;
            public Action<InstrumentConfiguration> Configuration;
            public Action<InstrumentCharacteristics> Characteristics;
        }

        private static readonly NullCase[] NullGroups =
        {
            new NullCase { Name = "Acq", Configuration = c => c.Acq = null },
            new NullCase { Name = "Acq.Measure.Calibration", Configuration = c => c.Acq.Measure.Calibration = null },
            new NullCase { Name = "Algorithm", Configuration = c => c.Algorithm = null },
            new NullCase { Name = "Dpp.AmptekConfig", Configuration = c => c.Dpp.AmptekConfig = null },
            new NullCase { Name = "Storage.DataSets", Configuration = c => c.Storage.DataSets = null },
            new NullCase { Name = "SourceInitialActivity", Characteristics = c => c.SourceInitialActivity = null },
            new NullCase { Name = "Versions", Characteristics = c => c.Versions = null },
        };

        // A null group or list would go as zeros: it throws, and the server's
        // record stays as it was.
        [Case]
        private static void ANullGroupIsRefusedAndNothingSent()
        {
            using (Session s = Session.Open())
            {
                InstrumentConfiguration configuration = s.Client.GetConfiguration();
                InstrumentCharacteristics characteristics = s.Client.GetCharacteristics();
                foreach (NullCase n in NullGroups)
                {
                    if (n.Configuration != null)
                    {
                        InstrumentConfiguration c = s.Client.GetConfiguration();
                        n.Configuration(c);
                        Check.Throws<ArgumentNullException>(() => s.Client.SetConfiguration(c), n.Name + " null");
                    }
                    else
                    {
                        InstrumentCharacteristics c = s.Client.GetCharacteristics();
                        n.Characteristics(c);
                        Check.Throws<ArgumentNullException>(() => s.Client.SetCharacteristics(c), n.Name + " null");
                    }
                }
                Compare.Same(configuration, s.Client.GetConfiguration(), "the server's configuration");
                Compare.Same(characteristics, s.Client.GetCharacteristics(), "the server's characteristics");
            }
        }

        // Counts and ports out of range are refused at once, before anything
        // is allocated or opened.
        [Case]
        private static void OutOfRangeCountsAndPortsAreRefused()
        {
            using (Session s = Session.Open())
            {
                var clock = Stopwatch.StartNew();
                var cases = new Dictionary<string, Action>
                {
                    { "GetLastMeasureIds(int.MaxValue)", () => s.Client.GetLastMeasureIds(int.MaxValue) },
                    { "GetLastMeasureIds(0)", () => s.Client.GetLastMeasureIds(0) },
                    { "GetLastMeasureIds(max + 1)", () => s.Client.GetLastMeasureIds(ZelClient.MaxLastMeasureIds + 1) },
                    { "RegisterObserver port 0", () => s.Client.RegisterObserver("127.0.0.1", 0) },
                    { "RegisterObserver port 65535", () => s.Client.RegisterObserver("127.0.0.1", 65535) },
                    { "Connect port 0", () => s.Client.Connect("127.0.0.1", 0) },
                    { "Connect port 65536", () => s.Client.Connect("127.0.0.1", 65536) },
                };
                foreach (KeyValuePair<string, Action> c in cases)
                    Check.Throws<ArgumentOutOfRangeException>(c.Value, c.Key);
                Check.True(clock.Elapsed.TotalSeconds < 2, "refused at once: " + clock.Elapsed);
                Check.True(s.Client.IsObserverRegistered && s.Client.IsConnected, "the session is untouched");
                s.Client.GetLastMeasureIds(ZelClient.MaxLastMeasureIds);
            }
        }

        [Case]
        private static void ZelExceptionSurvivesSerialization()
        {
            var original = new ZelException("zel_get_measure", -3, "refused by the server");
            var formatter = new BinaryFormatter();
            using (var stream = new MemoryStream())
            {
                formatter.Serialize(stream, original);
                stream.Position = 0;
                var copy = (ZelException)formatter.Deserialize(stream);
                Check.Equal(original.ExportName, copy.ExportName, "export");
                Check.Equal(original.Code, copy.Code, "code");
                Check.Equal(original.Meaning, copy.Meaning, "meaning");
                Check.Equal(original.Message, copy.Message, "message");
            }
        }

        private sealed class Recorder : TraceListener
        {
            public readonly List<string> Lines = new List<string>();

            public override void Write(string message)
            {
                lock (Lines) Lines.Add(message);
            }

            public override void WriteLine(string message)
            {
                lock (Lines) Lines.Add(message);
            }
        }

        // With no HandlerFailed handler a handler's exception is traced.
        [Case]
        private static void AnUnhandledHandlerExceptionIsTraced()
        {
            var recorder = new Recorder();
            Trace.Listeners.Add(recorder);
            try
            {
                using (Session s = Session.Open())
                {
                    s.Client.StatusChanged += (o, e) => { throw new ApplicationException("status handler broke"); };
                    Check.True(Wait.Until(() =>
                    {
                        lock (recorder.Lines) return recorder.Lines.Any(l => l.Contains("status handler broke"));
                    }, 10), "the exception reached the trace listeners");
                    lock (recorder.Lines)
                        Check.True(recorder.Lines.Any(l => l.Contains("StatusChanged")), "naming the event");
                }
            }
            finally
            {
                Trace.Listeners.Remove(recorder);
            }
        }

        // Makes a client in the AppDomain it runs in.
        public sealed class DomainProbe : MarshalByRefObject
        {
            public string TryCreate()
            {
                try
                {
                    using (new ZelClient()) return "created";
                }
                catch (InvalidOperationException e)
                {
                    return "refused: " + e.Message;
                }
            }
        }

        // The library's state is the process's: a client in another AppDomain
        // is refused while this one lives. .NET Core has one AppDomain.
        [Case]
        private static void ASecondClientInAnotherAppDomainIsRefused()
        {
            if (!Runtime.IsMono)
            {
                Console.WriteLine("  " + Runtime.Name + " has a single AppDomain: nothing to check");
                return;
            }
            OtherDomain();
        }

        private static void OtherDomain()
        {
            AppDomain other = AppDomain.CreateDomain("second");
            try
            {
                var probe = (DomainProbe)other.CreateInstanceAndUnwrap(typeof(DomainProbe).Assembly.FullName,
                                                                       typeof(DomainProbe).FullName);
                using (new ZelClient())
                {
                    string answer = probe.TryCreate();
                    Check.True(answer.StartsWith("refused"), "the other domain's client: " + answer);
                }
                Check.Equal("created", probe.TryCreate(), "once this one is disposed");
            }
            finally
            {
                AppDomain.Unload(other);
            }
        }
    }
}
