// Task-returning forms of ZelClient's operations: each runs its call on the
// thread pool, under the same one-at-a-time lock as every other call.
using System;
using System.Collections.Generic;
using System.Threading.Tasks;

namespace Zel.Dotnet
{
    public sealed partial class ZelClient
    {
        public Task ConnectAsync(string host, int port)
        {
            return Task.Run(() => Connect(host, port));
        }

        public Task<InstrumentCharacteristics> GetCharacteristicsAsync()
        {
            return Task.Run(() => GetCharacteristics());
        }

        public Task SetCharacteristicsAsync(InstrumentCharacteristics characteristics)
        {
            return Task.Run(() => SetCharacteristics(characteristics));
        }

        public Task StartMeasureAsync(int sampleType, IEnumerable<string> properties, bool autoStop)
        {
            return Task.Run(() => StartMeasure(sampleType, properties, autoStop));
        }

        public Task<InstrumentConfiguration> GetConfigurationAsync()
        {
            return Task.Run(() => GetConfiguration());
        }

        public Task SetConfigurationAsync(InstrumentConfiguration configuration)
        {
            return Task.Run(() => SetConfiguration(configuration));
        }

        public Task<int> GetLastMeasureIdAsync()
        {
            return Task.Run(() => GetLastMeasureId());
        }

        public Task<int[]> GetLastMeasureIdsAsync(int count)
        {
            return Task.Run(() => GetLastMeasureIds(count));
        }

        public Task<MeasureDetail> GetMeasureAsync(int id)
        {
            return Task.Run(() => GetMeasure(id));
        }

        public Task RegisterObserverAsync(string thisHostAddress, int port)
        {
            return Task.Run(() => RegisterObserver(thisHostAddress, port));
        }

        public Task UnregisterObserverAsync()
        {
            return Task.Run(() => UnregisterObserver());
        }

        public Task StartCalibrationAsync()
        {
            return Task.Run(() => StartCalibration());
        }

        public Task StartAcquisitionAsync(TimeSpan duration)
        {
            return Task.Run(() => StartAcquisition(duration));
        }

        public Task RequestStopMeasureAsync()
        {
            return Task.Run(() => RequestStopMeasure());
        }
    }
}
