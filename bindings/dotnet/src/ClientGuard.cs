// One live ZelClient per process, whatever the AppDomain: the library's
// state is global to the process. The token is a semaphore named after the
// process, which every AppDomain of it opens alike; where the runtime has no
// named semaphores (.NET on Linux, which has one AppDomain anyway), a static
// flag is the guard.
using System;
using System.Diagnostics;
using System.Threading;

namespace Zel.Dotnet
{
    internal static class ClientGuard
    {
        private static readonly object Gate = new object();
        private static bool taken;
        private static Semaphore token;

        /// <summary>
        /// False when a client of this process (in any AppDomain) holds it.
        /// </summary>
        public static bool TryTake()
        {
            lock (Gate)
            {
                if (taken) return false;
                Semaphore s = ProcessToken();
                if (s != null && !s.WaitOne(0))
                {
                    s.Dispose();
                    return false;
                }
                token = s;
                taken = true;
                return true;
            }
        }

        public static void Release()
        {
            lock (Gate)
            {
                if (!taken) return;
                taken = false;
                if (token != null)
                {
                    token.Release();
                    token.Dispose();
                }
                token = null;
            }
        }

        private static Semaphore ProcessToken()
        {
            int pid;
            using (Process self = Process.GetCurrentProcess()) pid = self.Id;
            try
            {
                return new Semaphore(1, 1, "zel-dotnet-client-" + pid);
            }
            catch (PlatformNotSupportedException)
            {
                return null;
            }
        }
    }
}
