// The client's event thread: takes the copied notifications in the order
// they arrived, makes their managed form and raises the client's events,
// either on this thread or posted to the host's SynchronizationContext.
// A handler that throws is reported through HandlerFailed and the next
// notification is delivered all the same. Handlers may call the client.
//
// The queue is bounded for spectra only: past MaxQueuedSpectra waiting, the
// oldest waiting spectrum is dropped (and counted) for the new one, so a
// slow handler costs memory that stays bounded while it always gets the
// latest spectrum. Status and detection notifications, and the binding's
// own events, are never dropped: they are few and each one matters.
using System;
using System.Collections.Generic;
using System.Threading;

namespace Zel.Dotnet
{
    internal sealed class EventPump
    {
        private readonly ZelClient client;
        private readonly SynchronizationContext context;
        private readonly int maxSpectra;
        private readonly object gate = new object();
        private readonly LinkedList<object> queue = new LinkedList<object>();
        // The spectra waiting in `queue`, oldest first. (Not a Queue<T>: built
        // here against mono's mscorlib, that type would be looked for in the
        // .NET runtime's mscorlib, which does not have it.)
        private readonly LinkedList<LinkedListNode<object>> spectra = new LinkedList<LinkedListNode<object>>();
        private readonly Thread thread;
        private long droppedSpectra;
        private volatile bool stopped;

        public EventPump(ZelClient client, SynchronizationContext context, int maxSpectra)
        {
            this.client = client;
            this.context = context;
            this.maxSpectra = maxSpectra;
            thread = new Thread(Run) { IsBackground = true, Name = "zel-dotnet events" };
            thread.Start();
        }

        public long DroppedSpectra
        {
            get { return Interlocked.Read(ref droppedSpectra); }
        }

        // What the tests look at: the most spectra seen waiting at once, the
        // items waiting now, and how many of a kind were queued.
        internal int MostSpectraWaiting { get; private set; }
        private readonly Dictionary<Type, int> posted = new Dictionary<Type, int>();

        internal int Waiting
        {
            get { lock (gate) return queue.Count; }
        }

        internal int Posted(Type kind)
        {
            lock (gate)
            {
                int n;
                return posted.TryGetValue(kind, out n) ? n : 0;
            }
        }

        public void Post(object item)
        {
            lock (gate)
            {
                if (stopped) return;
                int n;
                posted.TryGetValue(item.GetType(), out n);
                posted[item.GetType()] = n + 1;
                LinkedListNode<object> node = queue.AddLast(item);
                if (item is Native.SpectrumNotificationRecord)
                {
                    spectra.AddLast(node);
                    if (spectra.Count > maxSpectra)
                    {
                        queue.Remove(spectra.First.Value);
                        spectra.RemoveFirst();
                        Interlocked.Increment(ref droppedSpectra);
                    }
                    if (spectra.Count > MostSpectraWaiting) MostSpectraWaiting = spectra.Count;
                }
                Monitor.Pulse(gate);
            }
        }

        /// <summary>
        /// Ends the thread; from a handler it ends after that handler returns.
        /// </summary>
        public void Stop()
        {
            lock (gate)
            {
                stopped = true;
                queue.Clear();
                spectra.Clear();
                Monitor.PulseAll(gate);
            }
            if (Thread.CurrentThread != thread) thread.Join(TimeSpan.FromSeconds(5));
        }

        private object Take()
        {
            lock (gate)
            {
                while (!stopped && queue.Count == 0) Monitor.Wait(gate);
                if (stopped) return null;
                LinkedListNode<object> first = queue.First;
                queue.RemoveFirst();
                if (spectra.Count > 0 && spectra.First.Value == first) spectra.RemoveFirst();
                return first.Value;
            }
        }

        private void Run()
        {
            object item;
            while ((item = Take()) != null)
            {
                if (context == null)
                {
                    Deliver(item);
                    continue;
                }
                object posted = item;
                try
                {
                    context.Post(state => Deliver(posted), null);
                }
                catch (Exception e)
                {
                    // A context that can no longer take work (a closed
                    // window's): the event is lost, said so, and the thread
                    // goes on with the next one.
                    client.ReportHandlerFailure("SynchronizationContext.Post", e);
                }
            }
        }

        private void Deliver(object item)
        {
            if (stopped) return;
            client.Raise(item);
        }
    }
}
