// A small test runner: each group is a class whose [Case] methods run in
// order, in this process (the library's state is global, so one group runs
// per process). Prints one line per case and answers 1 when any failed.
//
//   <runtime> Zel.Dotnet.Tests.exe <group> [--bin DIR] [-- probe command...]
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Linq;
using System.Reflection;

namespace Zel.Dotnet.Tests
{
    [AttributeUsage(AttributeTargets.Method)]
    internal sealed class CaseAttribute : Attribute
    {
    }

    internal sealed class TestFailure : Exception
    {
        public TestFailure(string message) : base(message)
        {
        }
    }

    internal static class Check
    {
        public static void True(bool condition, string what)
        {
            if (!condition) throw new TestFailure(what);
        }

        public static void Equal<T>(T expected, T actual, string what)
        {
            if (!EqualityComparer<T>.Default.Equals(expected, actual))
                throw new TestFailure(what + ": expected " + expected + ", got " + actual);
        }

        public static TException Throws<TException>(Action action, string what) where TException : Exception
        {
            try
            {
                action();
            }
            catch (TException e)
            {
                return e;
            }
            catch (Exception e)
            {
                throw new TestFailure(what + ": expected " + typeof(TException).Name + ", got " + e);
            }
            throw new TestFailure(what + ": expected " + typeof(TException).Name + ", nothing was thrown");
        }
    }

    // What the command line gave the group.
    internal static class Options
    {
        // The build's bin folder: zel-sim, the library, the exit host.
        public static string Bin = ".";

        // After "--": the command that prints the native layout figures.
        public static string[] Probe = new string[0];
    }

    internal static class Harness
    {
        private static readonly Dictionary<string, Type> Groups = new Dictionary<string, Type>
        {
            { "layout", typeof(LayoutTests) },
            { "layout-x86", typeof(LayoutX86Tests) },
            { "binding", typeof(BindingTests) },
            { "session", typeof(SessionTests) },
            { "ownership", typeof(OwnershipTests) },
            { "robustness", typeof(RobustnessTests) },
            { "exit", typeof(ExitTests) },
            { "failures", typeof(FailureTests) },
            { "hardening", typeof(HardeningTests) },
            { "refusals", typeof(RefusalTests) },
        };

        private static int Main(string[] args)
        {
            Type group;
            if (args.Length == 0 || !Groups.TryGetValue(args[0], out group))
            {
                Console.Error.WriteLine("usage: Zel.Dotnet.Tests.exe <" + string.Join("|", Groups.Keys) +
                                        "> [--bin DIR] [-- probe command...]");
                return 2;
            }
            for (int i = 1; i < args.Length; ++i)
            {
                if (args[i] == "--bin" && i + 1 < args.Length) Options.Bin = args[++i];
                else if (args[i] == "--") { Options.Probe = args.Skip(i + 1).ToArray(); break; }
            }
            int failed = 0;
            foreach (MethodInfo m in group.GetMethods(BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic)
                                          .Where(m => m.IsDefined(typeof(CaseAttribute), false))
                                          .OrderBy(m => m.MetadataToken))
            {
                var clock = Stopwatch.StartNew();
                try
                {
                    m.Invoke(null, null);
                    Console.WriteLine("PASS " + group.Name + "." + m.Name + " (" + clock.ElapsedMilliseconds + " ms)");
                }
                catch (TargetInvocationException e)
                {
                    ++failed;
                    Console.WriteLine("FAIL " + group.Name + "." + m.Name + " (" + clock.ElapsedMilliseconds + " ms): " +
                                      (e.InnerException is TestFailure ? e.InnerException.Message
                                                                       : e.InnerException.ToString()));
                }
            }
            Console.WriteLine(failed == 0 ? "all passed" : failed + " failed");
            return failed == 0 ? 0 : 1;
        }
    }
}
