// The binding's own rules, with no server: one client per process, Dispose,
// results as exceptions, texts, dates and durations, the 64-bit refusal.
using System;
using System.Linq;
using System.Runtime.InteropServices;

namespace Zel.Dotnet.Tests
{
    internal static class BindingTests
    {
        [Case]
        private static void OnlyOneClientLivesAtATime()
        {
            using (var first = new ZelClient())
            {
                var e = Check.Throws<InvalidOperationException>(() => new ZelClient(), "a second client");
                Check.True(e.Message.Contains("already exists"), "the refusal says why: " + e.Message);
            }
            using (new ZelClient())
            {
                // A new one is fine once the first is disposed.
            }
        }

        [Case]
        private static void DisposeTwiceThenCallsAreRefused()
        {
            var client = new ZelClient();
            client.Dispose();
            client.Dispose();
            Check.Throws<ObjectDisposedException>(() => client.GetCharacteristics(), "a call after Dispose");
        }

        // Without a bound server every export answers its failure code.
        [Case]
        private static void FailuresWithoutAServerCarryExportAndCode()
        {
            var cases = new[]
            {
                Tuple.Create("zel_get_characteristics", 2, (Action<ZelClient>)(c => c.GetCharacteristics())),
                Tuple.Create("zel_get_configuration", 2, (Action<ZelClient>)(c => c.GetConfiguration())),
                Tuple.Create("zel_get_measure", 0, (Action<ZelClient>)(c => c.GetMeasure(1))),
                Tuple.Create("zel_acquisition_byCount", 2, (Action<ZelClient>)(c => c.StartAcquisition(100))),
                Tuple.Create("zel_abort", 0, (Action<ZelClient>)(c => c.Abort())),
                Tuple.Create("zel_unregisterObserver", 1, (Action<ZelClient>)(c => c.UnregisterObserver())),
                Tuple.Create("zel_connect", -1, (Action<ZelClient>)(c => c.Connect("127.0.0.1", Ports.ForObserver()))),
            };
            using (var client = new ZelClient())
            {
                foreach (var c in cases)
                {
                    var e = Check.Throws<ZelException>(() => c.Item3(client), c.Item1);
                    Check.Equal(c.Item1, e.ExportName, "export named");
                    Check.Equal(c.Item2, e.Code, c.Item1 + " code");
                    Check.True(e.Meaning.Length > 0 && e.Message.Contains(c.Item1), "message: " + e.Message);
                }
                MeasureDetail detail;
                Check.True(!client.TryGetMeasure(1, out detail), "TryGetMeasure without a server");
                Check.True(!client.TryConnect("127.0.0.1", Ports.ForObserver()), "TryConnect to nothing");
                Check.True(!client.IsConnected, "not connected after failed connects");
            }
        }

        // More entries than the record holds are refused before any call.
        [Case]
        private static void ListsBeyondTheRecordsCapacityAreRefused()
        {
            using (var client = new ZelClient())
            {
                var c = new InstrumentCharacteristics();
                for (int i = 0; i < 6; ++i) c.Versions.Add(new ComponentVersion { ComponentName = "c" + i });
                Check.Throws<ArgumentException>(() => client.SetCharacteristics(c), "six versions");
                var configuration = new InstrumentConfiguration();
                configuration.Dpp.AmptekConfig.AddRange(Enumerable.Repeat("X=1;", 101));
                Check.Throws<ArgumentException>(() => client.SetConfiguration(configuration), "101 DPP texts");
            }
        }

        [Case]
        private static void TextsAreUtf8BothWays()
        {
            var cases = new[] { "", "plain", "Blei Ø µ ü ß", "鉛 검사", "emoji \U0001F9EA" };
            foreach (string text in cases)
            {
                byte[] bytes = Texts.Argument(text);
                Check.Equal(0, (int)bytes[bytes.Length - 1], "NUL at the end");
                Check.True(bytes.Take(bytes.Length - 1).SequenceEqual(System.Text.Encoding.UTF8.GetBytes(text)),
                           "UTF-8 bytes of " + text);
                using (var outgoing = new Texts.Outgoing())
                {
                    IntPtr block = outgoing.Add(text);
                    var sent = new byte[bytes.Length];
                    Marshal.Copy(block, sent, 0, sent.Length);
                    Check.True(sent.SequenceEqual(bytes), "the block sent for " + text);
                }
                // Take frees what it reads: give it a block as the library makes one.
                IntPtr copy = Marshal.AllocCoTaskMem(bytes.Length);
                Marshal.Copy(bytes, 0, copy, bytes.Length);
                Check.Equal(text, Texts.Take(copy), "read back");
            }
            Check.Equal("", Texts.Take(IntPtr.Zero), "a text the library did not write");
            Check.Equal(1, Texts.Argument(null).Length, "null sends the empty text");
        }

        [Case]
        private static void DatesAndDurationsConvert()
        {
            Check.Equal(DateTimeOffset.Parse("1969-12-31T23:59:59Z"), TimeConversions.FromEpochSeconds(-1),
                        "the library's unrepresentable date");
            Check.Equal(1700000000L, TimeConversions.ToEpochSeconds(TimeConversions.FromEpochSeconds(1700000000)),
                        "epoch seconds round trip");
            Check.Equal(DateTimeOffset.MaxValue, TimeConversions.FromEpochSeconds(long.MaxValue), "clamped date");
            var durations = new[] { Tuple.Create(15L, 1L), Tuple.Create(-15L, -1L), Tuple.Create(10L, 1L),
                                    Tuple.Create(9L, 0L), Tuple.Create(25000000000L, 2500000000L) };
            foreach (var d in durations)
                Check.Equal(d.Item2, TimeConversions.ToMicroseconds(TimeSpan.FromTicks(d.Item1)),
                            d.Item1 + " ticks in microseconds");
            Check.Equal(TimeSpan.FromSeconds(1.5), TimeConversions.FromMicroseconds(1500000), "microseconds in");
            Check.Equal(TimeSpan.MaxValue, TimeConversions.FromMicroseconds(long.MaxValue), "clamped duration");
        }

        [Case]
        private static void A64BitWindowsProcessIsRefused()
        {
            var e = Check.Throws<PlatformNotSupportedException>(() => ZelClient.CheckProcess(true, 8), "64-bit Windows");
            Check.True(e.Message.Contains("x86"), "the message says to run as x86: " + e.Message);
            ZelClient.CheckProcess(true, 4);
            ZelClient.CheckProcess(false, 8);
        }
    }
}
