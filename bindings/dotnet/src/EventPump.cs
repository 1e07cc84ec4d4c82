// The client's event thread: takes the copied notifications in the order
// they arrived, makes their managed form and raises the client's events,
// either on this thread or posted to the host's SynchronizationContext.
// A handler that throws is reported through HandlerFailed and the next
// notification is delivered all the same. Handlers may call the client.
using System;
using System.Collections.Concurrent;
using System.Threading;

namespace Zel.Dotnet
{
    internal sealed class EventPump
    {
        private readonly ZelClient client;
        private readonly SynchronizationContext context;
        private readonly BlockingCollection<object> queue = new BlockingCollection<object>();
        private readonly Thread thread;
        private volatile bool stopped;

        public EventPump(ZelClient client, SynchronizationContext context)
        {
            this.client = client;
            this.context = context;
            thread = new Thread(Run) { IsBackground = true, Name = "zel-dotnet events" };
            thread.Start();
        }

        public void Post(object nativeCopy)
        {
            if (stopped) return;
            try
            {
                queue.Add(nativeCopy);
            }
            catch (InvalidOperationException)
            {
                // Stopped meanwhile.
            }
        }

        /// <summary>
        /// Ends the thread; from a handler it ends after that handler returns.
        /// </summary>
        public void Stop()
        {
            stopped = true;
            queue.CompleteAdding();
            if (Thread.CurrentThread != thread) thread.Join(TimeSpan.FromSeconds(5));
        }

        private void Run()
        {
            foreach (object nativeCopy in queue.GetConsumingEnumerable())
            {
                if (stopped) break;
                if (context == null)
                {
                    Deliver(nativeCopy);
                }
                else
                {
                    object item = nativeCopy;
                    context.Post(state => Deliver(item), null);
                }
            }
        }

        private void Deliver(object nativeCopy)
        {
            if (stopped) return;
            client.Raise(nativeCopy);
        }
    }
}
