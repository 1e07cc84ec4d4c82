// Ownership of the texts: many reads of records full of texts leave the
// native heap where it was (each block freed), and nothing is freed twice
// (the C heap would abort the process). The heap's own accounting says how
// much is in use: glibc's on Linux, a walk of the process's heaps on Windows.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Runtime.InteropServices;

namespace Zel.Dotnet.Tests
{
    internal static class OwnershipTests
    {
        private const int Reads = 10000;

        // glibc's heap statistics; uordblks is the bytes in use.
        [StructLayout(LayoutKind.Sequential)]
        private struct MallInfo2
        {
            public UIntPtr arena, ordblks, smblks, hblks, hblkhd, usmblks, fsmblks, uordblks, fordblks, keepcost;
        }

        [DllImport("libc.so.6")]
        private static extern MallInfo2 mallinfo2();

        // A heap's entry as HeapWalk reports it; the union at its end is
        // four pointer-sized words.
        [StructLayout(LayoutKind.Sequential)]
        private struct ProcessHeapEntry
        {
            public IntPtr Data;
            public uint Size;
            public byte Overhead;
            public byte RegionIndex;
            public ushort Flags;
            public IntPtr Union0, Union1, Union2, Union3;
        }

        private const ushort EntryBusy = 0x0004;

        [DllImport("kernel32.dll", SetLastError = true)]
        private static extern uint GetProcessHeaps(uint count, [Out] IntPtr[] heaps);

        [DllImport("kernel32.dll", SetLastError = true)]
        private static extern bool HeapLock(IntPtr heap);

        [DllImport("kernel32.dll", SetLastError = true)]
        private static extern bool HeapUnlock(IntPtr heap);

        [DllImport("kernel32.dll", SetLastError = true)]
        private static extern bool HeapWalk(IntPtr heap, ref ProcessHeapEntry entry);

        // Bytes in use in every heap of the process: the process heap (where
        // CoTaskMemAlloc takes the texts' blocks), the C runtime's and the others.
        private static long WindowsHeapsInUse()
        {
            var heaps = new IntPtr[GetProcessHeaps(0, null) + 16];
            uint count = GetProcessHeaps((uint)heaps.Length, heaps);
            Check.True(count > 0 && count <= heaps.Length, "the process heaps: " + count);
            long busy = 0;
            for (int i = 0; i < count; ++i)
            {
                if (!HeapLock(heaps[i])) continue;
                try
                {
                    var entry = new ProcessHeapEntry();
                    while (HeapWalk(heaps[i], ref entry))
                        if ((entry.Flags & EntryBusy) != 0) busy += entry.Size;
                }
                finally
                {
                    HeapUnlock(heaps[i]);
                }
            }
            return busy;
        }

        private static long HeapInUse()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
            GC.Collect();
            if (Runtime.IsWindows) return WindowsHeapsInUse();
            MallInfo2 m = mallinfo2();
            return (long)m.uordblks.ToUInt64() + (long)m.hblkhd.ToUInt64();
        }

        [Case]
        private static void ManyReadsLeaveTheNativeHeapAsItWas()
        {
            using (Session s = Session.Open())
            {
                // Records full of texts, so that every read hands over many blocks.
                InstrumentCharacteristics c = s.Client.GetCharacteristics();
                c.SerialNumber = "serial-Ø";
                c.DppSerialNumber = "dpp-serial";
                c.SourceSupplier = "supplier";
                c.Versions = Enumerable.Range(0, 5)
                                       .Select(i => new ComponentVersion { ComponentName = "part" + i, Version = "v" + i })
                                       .ToList();
                s.Client.SetCharacteristics(c);
                InstrumentConfiguration configuration = s.Client.GetConfiguration();
                configuration.Dpp.AmptekConfig = Enumerable.Range(0, 40).Select(i => "KEY" + i + "=" + i + ";").ToList();
                configuration.Storage.DataSets = Enumerable.Range(0, 20)
                    .Select(i => new DataSetConfiguration { Name = "set" + i, SequenceMaxValue = i }).ToList();
                s.Client.SetConfiguration(configuration);

                Func<int, int> readBoth = count =>
                {
                    int texts = 0;
                    for (int i = 0; i < count; ++i)
                    {
                        InstrumentCharacteristics rc = s.Client.GetCharacteristics();
                        InstrumentConfiguration rf = s.Client.GetConfiguration();
                        texts = rc.Versions.Count * 2 + 3 + rf.Dpp.AmptekConfig.Count + rf.Storage.DataSets.Count;
                    }
                    return texts;
                };
                readBoth(300);  // warm up the runtime's and the middleware's own allocations

                // The probe sees a block that is not freed, on either runtime:
                // its 256 KiB, less what the process's other threads (the
                // observer's, the runtime's) may free meanwhile, far above
                // the growth allowed below.
                long unfreed = HeapInUse();
                IntPtr block = Marshal.AllocCoTaskMem(256 * 1024);
                long seen = HeapInUse() - unfreed;
                Marshal.FreeCoTaskMem(block);
                Check.True(seen >= 240 * 1024, "a block of 256 KiB not freed shows as " + seen + " bytes");

                long before = HeapInUse();
                int textsPerRound = readBoth(Reads);
                long growth = HeapInUse() - before;
                Console.WriteLine("  native heap: " + growth + " bytes of growth over " + Reads + " rounds of " +
                                  textsPerRound + " texts");
                Check.Equal(5 * 2 + 3 + 40 + 20, textsPerRound, "texts handed over in each round");
                // One block kept per round would be 16 bytes x 10000 at the very least.
                Check.True(growth < 64 * 1024, "native heap grew by " + growth + " bytes over " + Reads +
                                                " rounds of " + textsPerRound + " texts");
            }
        }
    }
}
