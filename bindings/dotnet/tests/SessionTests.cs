// A whole session against zel-sim, from C#: the characteristics and the
// configuration round trips, a measure with its three kinds of
// notification, the stored measure, and Dispose.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Runtime.InteropServices;
using System.Threading;

namespace Zel.Dotnet.Tests
{
    // What a measure's events brought, gathered from the event thread.
    internal sealed class Received
    {
        private readonly object gate = new object();
        public readonly List<StatusChangedEventArgs> Statuses = new List<StatusChangedEventArgs>();
        public readonly List<SpectrumReceivedEventArgs> Spectra = new List<SpectrumReceivedEventArgs>();
        public readonly List<DetectionReceivedEventArgs> Detections = new List<DetectionReceivedEventArgs>();
        public readonly List<Thread> Threads = new List<Thread>();

        public Received(ZelClient client)
        {
            client.StatusChanged += (s, e) => Add(Statuses, e);
            client.SpectrumReceived += (s, e) => Add(Spectra, e);
            client.DetectionReceived += (s, e) => Add(Detections, e);
        }

        private void Add<T>(List<T> list, T item)
        {
            lock (gate)
            {
                list.Add(item);
                if (!Threads.Contains(Thread.CurrentThread)) Threads.Add(Thread.CurrentThread);
            }
        }

        public int Count<T>(List<T> list)
        {
            lock (gate) return list.Count;
        }

        public T Last<T>(List<T> list)
        {
            lock (gate) return list[list.Count - 1];
        }
    }

    internal static class SessionTests
    {
        // Every kind of field changed, texts in UTF-8 beyond ASCII.
        [Case]
        private static void CharacteristicsRoundTrip()
        {
            using (Session s = Session.Open())
            {
                InstrumentCharacteristics c = s.Client.GetCharacteristics();
                c.SerialNumber = "SN-Ø-µ-鉛-" + Guid.NewGuid().ToString("N").Substring(0, 6);
                c.SourceSupplier = "Fournisseur été";
                c.Resolution += 1.25;
                c.SourceInitialActivity.SourceActivityDate = DateTimeOffset.Parse("2024-03-01T10:20:30Z");
                c.SourceInitialActivity.SourceDecayRate = 0.5;
                c.Versions = new List<ComponentVersion>
                {
                    new ComponentVersion { ComponentName = "dpp", Version = "6.0.1" },
                    new ComponentVersion { ComponentName = "Mesure-ü", Version = "2.β" },
                };
                s.Client.SetCharacteristics(c);
                Compare.Same(c, s.Client.GetCharacteristics(), "characteristics read back");
            }
        }

        [Case]
        private static void ConfigurationRoundTripWithEveryKindOfField()
        {
            using (Session s = Session.Open())
            {
                InstrumentConfiguration c = s.Client.GetConfiguration();
                c.Acq.Measure.LeadDetectionThreshold += 0.125;                              // real
                c.Acq.Calibration.PeakChannelMinCount += 7;                                 // integer
                c.Algorithm.XRaylinesL.PK = !c.Algorithm.XRaylinesL.PK;                   // flag
                c.Algorithm.ResultChoices.BdZn = !c.Algorithm.ResultChoices.BdZn;         // flag
                c.Acq.Frequency = TimeSpan.FromMilliseconds(250.5);                         // duration
                c.Acq.Measure.Calibration.LastCalibrationDate = DateTimeOffset.Parse("2025-06-07T08:09:10Z"); // date
                c.Dpp.AmptekConfig.Add("RESC=Y; Ü");                                         // text list
                c.Storage.DataSets.Add(new DataSetConfiguration { Name = "Échantillons", SequenceMaxValue = 99 }); // data sets
                if (c.Storage.DataSets.Count > 1) c.Storage.DataSets[0].Name += "-x";       // text
                s.Client.SetConfiguration(c);
                Compare.Same(c, s.Client.GetConfiguration(), "configuration read back");
            }
        }

        // The helper's exports given no record.
        private static class NoRecord
        {
            private const string Helper = "zel-dotnet-byvalue";

            [DllImport(Helper, CallingConvention = CallingConvention.Cdecl)]
            public static extern int zel_byvalue_set_characteristics(IntPtr characteristics);

            [DllImport(Helper, CallingConvention = CallingConvention.Cdecl)]
            public static extern int zel_byvalue_start_measure(IntPtr customData,
                                                               [MarshalAs(UnmanagedType.I1)] bool autoStop);

            [DllImport(Helper, CallingConvention = CallingConvention.Cdecl)]
            public static extern int zel_byvalue_set_configuration(IntPtr configuration);
        }

        // Under mono the records sent by value go through zel-dotnet-byvalue
        // (so the round trips above ran through it too); on .NET they are
        // passed directly. Either way they arrive whole. Given no record the
        // helper answers the failure code 2 without calling the library,
        // which answers 0 to any record while connected.
        [Case]
        private static void TheByValueHelperPassesRecordsAndRefusesNone()
        {
            using (Session s = Session.Open())
            {
                InstrumentCharacteristics c = s.Client.GetCharacteristics();
                c.SerialNumber = "SN-byvalue-" + Guid.NewGuid().ToString("N").Substring(0, 6);
                c.Resolution += 0.5;
                s.Client.SetCharacteristics(c);
                Check.Equal(Runtime.IsMono, ByValueCalls.UsesHelper, "the helper used on " + Runtime.Name);
                Compare.Same(c, s.Client.GetCharacteristics(),
                             "characteristics sent " + (Runtime.IsMono ? "through the helper" : "directly"));

                var calls = new Dictionary<string, Func<int>>
                {
                    { "zel_byvalue_set_characteristics", () => NoRecord.zel_byvalue_set_characteristics(IntPtr.Zero) },
                    { "zel_byvalue_start_measure", () => NoRecord.zel_byvalue_start_measure(IntPtr.Zero, true) },
                    { "zel_byvalue_set_configuration", () => NoRecord.zel_byvalue_set_configuration(IntPtr.Zero) },
                };
                foreach (KeyValuePair<string, Func<int>> call in calls)
                    Check.Equal(2, call.Value(), call.Key + " without a record");
                Compare.Same(c, s.Client.GetCharacteristics(), "nothing was sent without a record");
            }
        }

        [Case]
        private static void MeasureNotifiesAllThreeKindsAndIsStored()
        {
            using (Session s = Session.Open())
            {
                var got = new Received(s.Client);
                s.Client.StartMeasure(1, new[] { "lead=2.5" }, true);
                Check.True(Wait.Until(() => got.Count(got.Detections) > 0, 30), "a detection result arrives");
                Check.True(got.Count(got.Statuses) > 0, "status notifications arrived");
                Check.True(got.Count(got.Spectra) > 0, "spectrum notifications arrived");
                Check.True(!got.Threads.Any(t => t == Thread.CurrentThread), "events never on the test's thread");
                Check.True(got.Threads.All(t => t.Name == "zel-dotnet events"), "events on the binding's thread");

                int id = s.Client.GetLastMeasureId();
                Check.True(id != 0, "a last measure");
                Check.True(s.Client.GetLastMeasureIds(5).Contains(id), "among the last measures");
                MeasureDetail stored = s.Client.GetMeasure(id);
                SpectrumReceivedEventArgs last = got.Last(got.Spectra);
                Check.True(stored.Spectrum.Sum(v => (long)v) > 0, "the stored spectrum has counts");
                Check.True(stored.Spectrum.SequenceEqual(last.Data), "stored spectrum equals the last one notified");
                Compare.Same(got.Last(got.Detections).Result, stored.DetectionResult, "detection result");
                Check.Equal(stored.SpectrumInformation.Offset + 100 * stored.SpectrumInformation.EvChannel,
                            stored.EnergyOfChannel(100), "channel 100's energy");
                MeasureDetail none;
                Check.True(!s.Client.TryGetMeasure(id + 1000, out none), "no such measure");
            }
        }

        [Case]
        private static void AsyncVariantsRoundTrip()
        {
            using (Session s = Session.Open())
            {
                Check.True(s.Client.GetCharacteristicsAsync().Wait(TimeSpan.FromSeconds(15)), "async read ends");
                InstrumentConfiguration c = s.Client.GetConfigurationAsync().Result;
                s.Client.SetConfigurationAsync(c).Wait();
                Compare.Same(c, s.Client.GetConfigurationAsync().Result, "configuration through the tasks");
            }
        }

        [Case]
        private static void DisposeTwiceAfterASession()
        {
            Session s = Session.Open();
            try
            {
                Check.True(s.Client.IsObserverRegistered, "registered");
                s.Client.Dispose();
                s.Client.Dispose();
                Check.True(!s.Client.IsObserverRegistered && !s.Client.IsConnected, "unregistered and disconnected");
                using (var again = new ZelClient())
                {
                    again.Connect("127.0.0.1", s.Sim.Port);
                    again.RegisterObserver("127.0.0.1", Ports.ForObserver());
                    again.GetCharacteristics();
                }
            }
            finally
            {
                s.Sim.Dispose();
            }
        }

        // The measure as one task: it completes with its own stored measure;
        // it fails at its time-out or on cancellation (and asks the server to
        // stop); without an observer it is refused at once.
        [Case]
        private static void MeasureAsyncCompletesFailsAndCancels()
        {
            using (Session s = Session.Open())
            {
                MeasureResult r = s.Client.MeasureAsync(1, new[] { "lead=3.0" }, true).Result;
                Check.Equal(s.Client.GetLastMeasureId(), r.MeasureId, "the stored measure is the last one");
                Compare.Same(r.Detection, r.Measure.DetectionResult, "the notified and the stored detection");
                Check.Equal(Decision.Positive, r.Detection.Decision, "3 mg/cm2 is positive");

                var timedOut = s.Client.MeasureAsync(1, new string[0], false, TimeSpan.FromMilliseconds(1));
                var e = Check.Throws<AggregateException>(() => timedOut.Wait(), "a time-out");
                Check.True(e.InnerException is TimeoutException, "fails with a TimeoutException: " + e.InnerException);

                Thread.Sleep(300);  // the stop asked for above has ended that run
                using (var cancel = new CancellationTokenSource())
                {
                    var cancelled = s.Client.MeasureAsync(1, new string[0], false, cancel.Token);
                    cancel.Cancel();
                    e = Check.Throws<AggregateException>(() => cancelled.Wait(), "a cancellation");
                    Check.True(e.InnerException is OperationCanceledException,
                               "fails with an OperationCanceledException: " + e.InnerException);
                }
                Thread.Sleep(300);
                s.Client.UnregisterObserver();
                Check.Throws<InvalidOperationException>(() => s.Client.MeasureAsync(1, null, true), "no observer");
            }
        }
    }
}
