// Task-returning forms of ZelClient's operations: each runs its call on the
// thread pool, under the same one-at-a-time lock as every other call. A
// token cancels a call that has not started yet; one that runs ends as the
// library's call does (at the latest at its time-out).
//
// MeasureAsync is the measure as a host means it: it starts a measure and
// completes with its detection result and the measure the server stored,
// taking as its own only a measure stored after its start was accepted.
using System;
using System.Collections.Concurrent;
using System.Collections.Generic;
using System.Threading;
using System.Threading.Tasks;

namespace Zel.Dotnet
{
    /// <summary>
    /// What <see cref="ZelClient.MeasureAsync(int, IEnumerable{string}, bool, TimeSpan, CancellationToken)"/>
    /// completes with: the measure's identifier, its detection result as notified and the stored measure.
    /// </summary>
    public sealed class MeasureResult
    {
        /// <summary>
        /// Creates the result.
        /// </summary>
        public MeasureResult(int measureId, DetectionResult detection, MeasureDetail measure)
        {
            MeasureId = measureId;
            Detection = detection;
            Measure = measure;
        }

        /// <summary>The stored measure's identifier.</summary>
        public int MeasureId { get; private set; }

        /// <summary>The detection result the server notified at the measure's end.</summary>
        public DetectionResult Detection { get; private set; }

        /// <summary>The stored measure: spectrum, detection result and spectrum information.</summary>
        public MeasureDetail Measure { get; private set; }
    }

    public sealed partial class ZelClient
    {
        /// <summary>
        /// The time-out of <see cref="MeasureAsync(int, IEnumerable{string}, bool, CancellationToken)"/>.
        /// </summary>
        public static readonly TimeSpan DefaultMeasureTimeout = TimeSpan.FromMinutes(5);

        /// <summary>Runs <see cref="Connect"/> on the thread pool.</summary>
        public Task ConnectAsync(string host, int port, CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => Connect(host, port), cancellationToken);
        }

        /// <summary>Runs <see cref="GetCharacteristics"/> on the thread pool.</summary>
        public Task<InstrumentCharacteristics> GetCharacteristicsAsync(
            CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => GetCharacteristics(), cancellationToken);
        }

        /// <summary>Runs <see cref="SetCharacteristics"/> on the thread pool.</summary>
        public Task SetCharacteristicsAsync(InstrumentCharacteristics characteristics,
                                            CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => SetCharacteristics(characteristics), cancellationToken);
        }

        /// <summary>Runs <see cref="StartMeasure"/> on the thread pool: completes when the start was accepted.</summary>
        public Task StartMeasureAsync(int sampleType, IEnumerable<string> properties, bool autoStop,
                                      CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => StartMeasure(sampleType, properties, autoStop), cancellationToken);
        }

        /// <summary>Runs <see cref="GetConfiguration"/> on the thread pool.</summary>
        public Task<InstrumentConfiguration> GetConfigurationAsync(
            CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => GetConfiguration(), cancellationToken);
        }

        /// <summary>Runs <see cref="SetConfiguration"/> on the thread pool.</summary>
        public Task SetConfigurationAsync(InstrumentConfiguration configuration,
                                          CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => SetConfiguration(configuration), cancellationToken);
        }

        /// <summary>Runs <see cref="GetLastMeasureId"/> on the thread pool.</summary>
        public Task<int> GetLastMeasureIdAsync(CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => GetLastMeasureId(), cancellationToken);
        }

        /// <summary>Runs <see cref="GetLastMeasureIds"/> on the thread pool.</summary>
        public Task<int[]> GetLastMeasureIdsAsync(int count,
                                                  CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => GetLastMeasureIds(count), cancellationToken);
        }

        /// <summary>Runs <see cref="GetMeasure"/> on the thread pool.</summary>
        public Task<MeasureDetail> GetMeasureAsync(int id, CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => GetMeasure(id), cancellationToken);
        }

        /// <summary>Runs <see cref="RegisterObserver"/> on the thread pool.</summary>
        public Task RegisterObserverAsync(string thisHostAddress, int port,
                                          CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => RegisterObserver(thisHostAddress, port), cancellationToken);
        }

        /// <summary>Runs <see cref="UnregisterObserver"/> on the thread pool.</summary>
        public Task UnregisterObserverAsync(CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => UnregisterObserver(), cancellationToken);
        }

        /// <summary>Runs <see cref="StartCalibration"/> on the thread pool.</summary>
        public Task StartCalibrationAsync(CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => StartCalibration(), cancellationToken);
        }

        /// <summary>Runs <see cref="StartAcquisition(TimeSpan)"/> on the thread pool.</summary>
        public Task StartAcquisitionAsync(TimeSpan duration, CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => StartAcquisition(duration), cancellationToken);
        }

        /// <summary>Runs <see cref="RequestStopMeasure"/> on the thread pool.</summary>
        public Task RequestStopMeasureAsync(CancellationToken cancellationToken = default(CancellationToken))
        {
            return Task.Run(() => RequestStopMeasure(), cancellationToken);
        }

        /// <summary>
        /// <see cref="MeasureAsync(int, IEnumerable{string}, bool, TimeSpan, CancellationToken)"/> with
        /// <see cref="DefaultMeasureTimeout"/>.
        /// </summary>
        public Task<MeasureResult> MeasureAsync(int sampleType, IEnumerable<string> properties, bool autoStop,
                                                CancellationToken cancellationToken = default(CancellationToken))
        {
            return MeasureAsync(sampleType, properties, autoStop, DefaultMeasureTimeout, cancellationToken);
        }

        /// <summary>
        /// Starts a measure (as <see cref="StartMeasure"/>) and completes with its detection result and
        /// the stored measure. Only a measure stored after this start was accepted counts: a detection
        /// of another client's run is passed over. Needs the observer registered, whose detection
        /// notification ends the measure.
        /// </summary>
        /// <returns>A task that fails with the <see cref="ZelException"/> of a refused start or a failed
        /// read, a <see cref="TimeoutException"/> when no measure of its own ended within
        /// <paramref name="timeout"/>, or an <see cref="OperationCanceledException"/> when
        /// <paramref name="cancellationToken"/> was cancelled; on a time-out or a cancellation after the
        /// start the server is asked to stop the measure.</returns>
        /// <exception cref="InvalidOperationException">The observer is not registered.</exception>
        public Task<MeasureResult> MeasureAsync(int sampleType, IEnumerable<string> properties, bool autoStop,
                                                TimeSpan timeout,
                                                CancellationToken cancellationToken = default(CancellationToken))
        {
            if (timeout <= TimeSpan.Zero && timeout != Timeout.InfiniteTimeSpan)
                throw new ArgumentOutOfRangeException("timeout", "positive, or Timeout.InfiniteTimeSpan");
            if (!IsObserverRegistered)
                throw new InvalidOperationException(
                    "MeasureAsync needs the observer registered: its detection notification ends the measure");
            return MeasureCore(sampleType, properties, autoStop, timeout, cancellationToken);
        }

        private async Task<MeasureResult> MeasureCore(int sampleType, IEnumerable<string> properties, bool autoStop,
                                                      TimeSpan timeout, CancellationToken cancellationToken)
        {
            var detections = new ConcurrentQueue<DetectionResult>();
            var arrived = new SemaphoreSlim(0);
            Exception lost = null;
            EventHandler<DetectionReceivedEventArgs> onDetection = (s, e) =>
            {
                detections.Enqueue(e.Result);
                arrived.Release();
            };
            EventHandler<ObserverLostEventArgs> onLost = (s, e) =>
            {
                lost = new InvalidOperationException("the observer was lost during the measure: no status " +
                                                     "notification for " + e.Silence);
                arrived.Release();
            };
            DetectionReceived += onDetection;
            ObserverLost += onLost;
            using (var timer = new CancellationTokenSource())
            using (var ended = CancellationTokenSource.CreateLinkedTokenSource(cancellationToken, timer.Token))
            {
                try
                {
                    int before = await Task.Run(() =>
                    {
                        int id;
                        return TryGetLastMeasureId(out id) ? id : 0;
                    }, cancellationToken).ConfigureAwait(false);
                    await Task.Run(() => StartMeasure(sampleType, properties, autoStop), cancellationToken)
                              .ConfigureAwait(false);
                    if (timeout != Timeout.InfiniteTimeSpan) timer.CancelAfter(timeout);
                    while (true)
                    {
                        try
                        {
                            await arrived.WaitAsync(ended.Token).ConfigureAwait(false);
                        }
                        catch (OperationCanceledException)
                        {
                            await Task.Run(() => TryRequestStop()).ConfigureAwait(false);
                            cancellationToken.ThrowIfCancellationRequested();
                            throw new TimeoutException("no measure of its own ended within " + timeout +
                                                       " (the server was asked to stop)");
                        }
                        if (lost != null) throw lost;
                        DetectionResult detection;
                        if (!detections.TryDequeue(out detection)) continue;
                        int id = await Task.Run(() => GetLastMeasureId()).ConfigureAwait(false);
                        if (id == before || id == 0) continue;  // not the run this call started
                        MeasureDetail measure = await Task.Run(() => GetMeasure(id)).ConfigureAwait(false);
                        return new MeasureResult(id, detection, measure);
                    }
                }
                finally
                {
                    DetectionReceived -= onDetection;
                    ObserverLost -= onLost;
                }
            }
        }

        private void TryRequestStop()
        {
            try
            {
                RequestStopMeasure();
            }
            catch (ZelException)
            {
                // Nothing running any more, or the server is gone: nothing to stop.
            }
            catch (ObjectDisposedException)
            {
            }
        }
    }
}
