// Notifications under stress: garbage collections while they arrive,
// handlers that throw, handlers that call the client or dispose it, and a
// host's SynchronizationContext. None may crash, deadlock, or stop later
// notifications.
using System;
using System.Collections.Generic;
using System.Threading;

namespace Zel.Dotnet.Tests
{
    internal static class RobustnessTests
    {
        private static void Measure(ZelClient client, Received got, int detectionsBefore)
        {
            client.StartMeasure(1, new[] { "lead=0.4" }, true);
            Check.True(Wait.Until(() => got.Count(got.Detections) > detectionsBefore, 30),
                       "the measure's detection result arrives");
        }

        [Case]
        private static void CollectionsThrowingHandlersAndCallsBackIntoTheClient()
        {
            using (Session s = Session.Open())
            {
                var got = new Received(s.Client);
                var failures = new List<HandlerFailedEventArgs>();
                int callsFromHandlers = 0;
                s.Client.HandlerFailed += (o, e) =>
                {
                    lock (failures) failures.Add(e);
                    throw new InvalidOperationException("a failing failure handler is ignored as well");
                };
                s.Client.StatusChanged += (o, e) => { throw new ApplicationException("handler throws"); };
                s.Client.SpectrumReceived += (o, e) =>
                {
                    s.Client.GetCharacteristics();
                    Interlocked.Increment(ref callsFromHandlers);
                };
                s.Client.DetectionReceived += (o, e) =>
                {
                    s.Client.GetLastMeasureId();
                    Interlocked.Increment(ref callsFromHandlers);
                };

                bool collecting = true;
                int collections = 0;
                var collector = new Thread(() =>
                {
                    while (Volatile.Read(ref collecting))
                    {
                        GC.Collect();
                        GC.WaitForPendingFinalizers();
                        ++collections;
                        Thread.Sleep(1);
                    }
                });
                collector.Start();
                try
                {
                    Measure(s.Client, got, 0);
                    // Meanwhile the test's thread calls the client too.
                    for (int i = 0; i < 20; ++i) s.Client.GetConfiguration();
                    Measure(s.Client, got, got.Count(got.Detections));
                }
                finally
                {
                    collecting = false;
                    collector.Join();
                }
                Check.True(collections > 10, "collections ran while notifications arrived: " + collections);
                Check.True(got.Count(got.Spectra) >= 2 && got.Count(got.Statuses) >= 2, "notifications kept coming");
                lock (failures)
                {
                    Check.True(failures.Count >= 2, "each throwing handler reported: " + failures.Count);
                    Check.True(failures.TrueForAll(f => f.EventName == "StatusChanged" &&
                                                        f.Exception is ApplicationException),
                               "reported with its event and exception");
                }
                Check.True(Volatile.Read(ref callsFromHandlers) >= 3, "handlers called the client");
                s.Client.GetCharacteristics();  // and the client still answers
            }
        }

        // The three calls that send a record by value, while another thread
        // collects without pause: a collection must never meet such a call
        // halfway through copying its record.
        [Case]
        private static void RecordsSentByValueWhileCollectionsRun()
        {
            using (Session s = Session.Open())
            {
                InstrumentCharacteristics characteristics = s.Client.GetCharacteristics();
                InstrumentConfiguration configuration = s.Client.GetConfiguration();
                var properties = new List<string>();
                for (int i = 0; i < 50; ++i) properties.Add("p" + i + "=" + i);

                bool collecting = true;
                int collections = 0;
                var collector = new Thread(() =>
                {
                    while (Volatile.Read(ref collecting))
                    {
                        GC.Collect();
                        ++collections;
                    }
                });
                collector.Start();
                const int Rounds = 300;
                try
                {
                    for (int i = 0; i < Rounds; ++i)
                    {
                        characteristics.SerialNumber = "ZEL-GC-" + i;
                        s.Client.SetCharacteristics(characteristics);
                        s.Client.StartMeasure(1, properties, false);
                        s.Client.Abort();
                        s.Client.SetConfiguration(configuration);
                    }
                }
                finally
                {
                    collecting = false;
                    collector.Join();
                }
                Check.True(collections > Rounds, "collections ran throughout the calls: " + collections);
                Check.Equal("ZEL-GC-" + (Rounds - 1), s.Client.GetCharacteristics().SerialNumber,
                            "the last record sent arrived whole");
            }
        }

        // A host's context receives the events; a handler may dispose.
        private sealed class RecordingContext : SynchronizationContext
        {
            public int Posts;

            public override void Post(SendOrPostCallback d, object state)
            {
                Interlocked.Increment(ref Posts);
                ThreadPool.QueueUserWorkItem(_ => d(state));
            }
        }

        // On the binding's thread and on the host's context alike.
        [Case]
        private static void AHandlerMayDisposeAndEventsGoToTheHostsContext()
        {
            foreach (RecordingContext context in new[] { null, new RecordingContext() })
            {
                string where = context == null ? "on the binding's thread" : "on the host's context";
                using (Sim sim = Sim.Start())
                {
                    var client = new ZelClient(context);
                    var disposed = new ManualResetEvent(false);
                    client.Connect("127.0.0.1", sim.Port);
                    client.RegisterObserver("127.0.0.1", Ports.ForObserver());
                    client.DetectionReceived += (o, e) =>
                    {
                        client.Dispose();
                        disposed.Set();
                    };
                    client.StartMeasure(1, new string[0], true);
                    Check.True(disposed.WaitOne(TimeSpan.FromSeconds(30)), where + ": the handler disposed the client");
                    Check.True(context == null || context.Posts > 0, where + ": events were posted to the context");
                    Check.True(!client.IsObserverRegistered, where + ": unregistered by the handler's Dispose");
                    using (var next = new ZelClient())
                    {
                        next.Connect("127.0.0.1", sim.Port);
                    }
                }
            }
        }
    }
}
