// Each fault kind of zel-sim surfaces as the ZelException of the export
// that met it (or false from the Try form), never later than the library's
// call time-out; the client works again once the fault has passed.
using System;
using System.Diagnostics;

namespace Zel.Dotnet.Tests
{
    internal static class FailureTests
    {
        // The library's call time-out is 10 s; a stalled call ends then.
        private const double Deadline = 13.0;

        private sealed class FaultCase
        {
            public string Fault;       // --fault OP:KIND:once
            public string Export;
            public int Code;
            public Action<ZelClient> Call;
            public Func<ZelClient, bool> Try;
        }

        // Operations that succeed on a fresh zel-sim, each met by one fault.
        private static readonly FaultCase[] Cases =
        {
            new FaultCase { Fault = "startSpectrumAcquisitionByCounts:status:once", Export = "zel_acquisition_byCount",
                            Code = 0, Call = c => c.StartAcquisition(1000), Try = c => c.TryStartAcquisition(1000) },
            new FaultCase { Fault = "getInstrumentCharacteristics:drop:once", Export = "zel_get_characteristics",
                            Code = 2, Call = c => c.GetCharacteristics(),
                            Try = c => { InstrumentCharacteristics v; return c.TryGetCharacteristics(out v); } },
            new FaultCase { Fault = "getZELConfiguration:raise:once", Export = "zel_get_configuration", Code = 2,
                            Call = c => c.GetConfiguration(),
                            Try = c => { InstrumentConfiguration v; return c.TryGetConfiguration(out v); } },
            new FaultCase { Fault = "getZELConfiguration:malformed:once", Export = "zel_get_configuration", Code = 2,
                            Call = c => c.GetConfiguration(),
                            Try = c => { InstrumentConfiguration v; return c.TryGetConfiguration(out v); } },
            new FaultCase { Fault = "getInstrumentCharacteristics:stall:once", Export = "zel_get_characteristics",
                            Code = 2, Call = c => c.GetCharacteristics(),
                            Try = c => { InstrumentCharacteristics v; return c.TryGetCharacteristics(out v); } },
        };

        private static void Run(FaultCase f, bool throwing)
        {
            string what = f.Fault + (throwing ? "" : " (Try form)");
            using (Sim sim = Sim.Start("--fault", f.Fault))
            using (var client = new ZelClient())
            {
                client.Connect("127.0.0.1", sim.Port);
                var clock = Stopwatch.StartNew();
                if (throwing)
                {
                    ZelException e = Check.Throws<ZelException>(() => f.Call(client), what);
                    Check.Equal(f.Export, e.ExportName, what + ": export");
                    Check.Equal(f.Code, e.Code, what + ": code");
                }
                else
                {
                    Check.True(!f.Try(client), what + ": answers false");
                }
                Console.WriteLine("  " + what + ": " + clock.Elapsed.TotalSeconds.ToString("0.00") + " s");
                Check.True(clock.Elapsed.TotalSeconds < Deadline,
                           what + ": took " + clock.Elapsed.TotalSeconds + " s, past the call time-out");
                f.Call(client);  // the fault was once: the next call succeeds
            }
        }

        [Case]
        private static void EachFaultKindThrowsItsZelException()
        {
            foreach (FaultCase f in Cases) Run(f, true);
        }

        [Case]
        private static void EachFaultKindAnswersFalseFromTheTryForm()
        {
            foreach (FaultCase f in Cases) Run(f, false);
        }

        // A stalled exchange keeps no caller waiting: the task is handed back
        // at once and fails with the export's exception at the time-out.
        [Case]
        private static void TaskFormsReturnAtOnceAndFailAtTheTimeOut()
        {
            using (Sim sim = Sim.Start("--fault", "getZELConfiguration:stall:once"))
            using (var client = new ZelClient())
            {
                client.Connect("127.0.0.1", sim.Port);
                var clock = Stopwatch.StartNew();
                var task = client.GetConfigurationAsync();
                Check.True(clock.Elapsed.TotalSeconds < 1, "the task came back at once");
                try
                {
                    task.Wait(TimeSpan.FromSeconds(Deadline));
                }
                catch (AggregateException)
                {
                    // Looked at below.
                }
                Check.True(task.IsFaulted, "the task failed within " + Deadline + " s");
                var e = task.Exception.InnerException as ZelException;
                Check.True(e != null && e.ExportName == "zel_get_configuration" && e.Code == 2,
                           "with the export's exception: " + task.Exception.InnerException);
            }
        }
    }
}
