// ZelClient's operations, one or two per export: the plain form throws a
// ZelException when the export's result means failure; a Try form answers
// false instead where a host may expect failure. Records are read into a
// cleared native record, and every text the library handed over is copied
// and freed whatever the result; texts sent are freed after the call.
//
// A read the server refused answers its negative status and throws, so a
// configuration read, changed and written back never sends zeros.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Linq;

namespace Zel.Dotnet
{
    public sealed partial class ZelClient
    {
        private delegate int Reader<T>(ref T record);

        // ---- connection

        /// <summary>
        /// Binds the server at host:port (the server's own address). Throws
        /// when nothing could be bound there; an earlier binding then stays.
        /// </summary>
        public void Connect(string host, int port)
        {
            Results.Check("zel_connect", ConnectCode(host, port));
        }

        /// <summary>
        /// As <see cref="Connect"/>; false instead of a <see cref="ZelException"/>.
        /// </summary>
        public bool TryConnect(string host, int port)
        {
            return Results.Succeeded("zel_connect", ConnectCode(host, port));
        }

        private int ConnectCode(string host, int port)
        {
            if (host == null) throw new ArgumentNullException("host");
            if (port < 1 || port > 65535) throw new ArgumentOutOfRangeException("port", port, "1 to 65535");
            return Call(() =>
            {
                int code = Native.zel_connect(Texts.Argument(host), PortText(port));
                if (code == 0) connected = true;
                return code;
            });
        }

        /// <summary>
        /// Unregisters the observer, if registered, while still connected (so
        /// that the server is told and the observer's endpoint closes), then
        /// drops the binding.
        /// </summary>
        public void Disconnect()
        {
            Results.Check("zel_disconnect", Call(() =>
            {
                if (observerRegistered) UnregisterNow();
                reregisterPending = false;
                connected = false;
                return Native.zel_disconnect();
            }));
        }

        // ---- control

        /// <summary>
        /// Starts a calibration on the reference sample.
        /// </summary>
        /// <exception cref="ZelException">Refused by the server (for instance during a measure), or the exchange failed.</exception>
        public void StartCalibration()
        {
            Results.Check("zel_startCalibration", Call(() => Native.zel_startCalibration()));
        }

        /// <summary>
        /// Ends the running run; nothing of it is stored.
        /// </summary>
        /// <exception cref="ZelException">Refused by the server, or the exchange failed.</exception>
        public void Abort()
        {
            Results.Check("zel_abort", Call(() => Native.zel_abort()));
        }

        /// <summary>
        /// The server's status (0 or more). Throws when the server refuses (a
        /// negative status) or the exchange fails; a server status of 2 cannot
        /// be told from the library's failure code and throws as well.
        /// </summary>
        public int StartAccuracyCheck()
        {
            return Results.Check("startAccuracyCheck", Call(() => Native.startAccuracyCheck()));
        }

        /// <summary>
        /// An acquisition until <paramref name="counts"/> counts. Throws when refused or failed.
        /// </summary>
        public void StartAcquisition(int counts)
        {
            Results.Check("zel_acquisition_byCount", Call(() => Native.zel_acquisition_byCount(counts)));
        }

        /// <summary>
        /// As <see cref="StartAcquisition(int)"/>; false instead of a <see cref="ZelException"/>.
        /// </summary>
        public bool TryStartAcquisition(int counts)
        {
            return Results.Succeeded("zel_acquisition_byCount", Call(() => Native.zel_acquisition_byCount(counts)));
        }

        /// <summary>
        /// An acquisition of that duration (whole microseconds are sent).
        /// </summary>
        public void StartAcquisition(TimeSpan duration)
        {
            long us = TimeConversions.ToMicroseconds(duration);
            Results.Check("zel_acquisition_byDuration", Call(() => Native.zel_acquisition_byDuration(us)));
        }

        /// <summary>
        /// As <see cref="StartAcquisition(TimeSpan)"/>; false instead of a <see cref="ZelException"/>.
        /// </summary>
        public bool TryStartAcquisition(TimeSpan duration)
        {
            long us = TimeConversions.ToMicroseconds(duration);
            return Results.Succeeded("zel_acquisition_byDuration",
                                     Call(() => Native.zel_acquisition_byDuration(us)));
        }

        /// <summary>
        /// Asks the server to end the running measure early; what was counted is stored.
        /// </summary>
        /// <exception cref="ZelException">Refused by the server (nothing running), or the exchange failed.</exception>
        public void RequestStopMeasure()
        {
            Results.Check("zel_request_stop_measure", Call(() => Native.zel_request_stop_measure()));
        }

        /// <summary>
        /// Puts the server's built-in configuration back.
        /// </summary>
        /// <exception cref="ZelException">Refused by the server, or the exchange failed.</exception>
        public void ResetConfiguration()
        {
            Results.Check("zel_reset_configuration", Call(() => Native.zel_reset_configuration()));
        }

        /// <summary>
        /// Sets how much a server component logs.
        /// </summary>
        /// <exception cref="ZelException">Refused by the server, or the exchange failed.</exception>
        public void SetLogLevel(LogComponent component, LogLevel level)
        {
            SetLogLevel((int)component, (int)level);
        }

        /// <summary>
        /// As <see cref="SetLogLevel(LogComponent, LogLevel)"/>, with the server's own numbers.
        /// </summary>
        public void SetLogLevel(int component, int level)
        {
            Results.Check("zel_set_logLevel", Call(() => Native.zel_set_logLevel(component, level)));
        }

        // ---- instrument characteristics and measure start

        /// <summary>
        /// The instrument's characteristics. Numbers the server lacks read 0, texts it lacks read "".
        /// </summary>
        /// <exception cref="ZelException">Refused by the server (its negative status), or the exchange failed.</exception>
        public InstrumentCharacteristics GetCharacteristics()
        {
            InstrumentCharacteristics value;
            Results.Check("zel_get_characteristics",
                          Read<Native.InstrumentCharacteristicsRecord, InstrumentCharacteristics>(
                              Native.zel_get_characteristics, out value));
            return value;
        }

        /// <summary>
        /// As <see cref="GetCharacteristics"/>; false (and null) instead of a <see cref="ZelException"/>.
        /// </summary>
        public bool TryGetCharacteristics(out InstrumentCharacteristics value)
        {
            return Succeeded("zel_get_characteristics",
                             Read<Native.InstrumentCharacteristicsRecord, InstrumentCharacteristics>(
                                 Native.zel_get_characteristics, out value), ref value);
        }

        /// <summary>
        /// Sends the whole record; at most five versions.
        /// </summary>
        public void SetCharacteristics(InstrumentCharacteristics characteristics)
        {
            if (characteristics == null) throw new ArgumentNullException("characteristics");
            Results.Check("zel_set_characteristics",
                          Write<Native.InstrumentCharacteristicsRecord>(characteristics,
                                                                        ByValueCalls.SetCharacteristics));
        }

        /// <summary>
        /// Starts a measure of that sample type with up to fifty property texts
        /// (a null text goes as an empty one and keeps its place).
        /// </summary>
        public void StartMeasure(int sampleType, IEnumerable<string> properties, bool autoStop)
        {
            var customData = new MeasureCustomData { SampleType = sampleType };
            if (properties != null)
                customData.Properties.AddRange(properties.Select(p => new MeasureProperty { Name = p }));
            Results.Check("zel_start_measure",
                          Write<Native.MeasureCustomDataRecord>(customData,
                                                                r => ByValueCalls.StartMeasure(r, autoStop)));
        }

        // ---- configuration

        /// <summary>
        /// The server's whole configuration.
        /// </summary>
        /// <exception cref="ZelException">Refused by the server (its negative status), or the exchange
        /// failed: nothing is returned, so nothing read in part can be written back.</exception>
        public InstrumentConfiguration GetConfiguration()
        {
            InstrumentConfiguration value;
            Results.Check("zel_get_configuration",
                          Read<Native.InstrumentConfigurationRecord, InstrumentConfiguration>(
                              Native.zel_get_configuration, out value));
            return value;
        }

        /// <summary>
        /// As <see cref="GetConfiguration"/>; false (and null) instead of a <see cref="ZelException"/>.
        /// </summary>
        public bool TryGetConfiguration(out InstrumentConfiguration value)
        {
            return Succeeded("zel_get_configuration",
                             Read<Native.InstrumentConfigurationRecord, InstrumentConfiguration>(
                                 Native.zel_get_configuration, out value), ref value);
        }

        /// <summary>
        /// The server keeps its own top-level fields; the version and the four
        /// groups are sent from <paramref name="configuration"/> alone.
        /// </summary>
        /// <exception cref="ArgumentNullException">The configuration, one of its groups or lists is null:
        /// nothing is sent.</exception>
        /// <exception cref="ZelException">The server's configuration could not be read first (nothing was
        /// written), the write was refused (the server's negative status), or the exchange failed.</exception>
        public void SetConfiguration(InstrumentConfiguration configuration)
        {
            if (configuration == null) throw new ArgumentNullException("configuration");
            Results.Check("zel_set_configuration",
                          Write<Native.InstrumentConfigurationRecord>(configuration, ByValueCalls.SetConfiguration));
        }

        // ---- measures

        /// <summary>
        /// The last measure's identifier (0 when the server gives none).
        /// </summary>
        public int GetLastMeasureId()
        {
            int id;
            Results.Check("zel_get_lastMeasure", LastMeasureCode(out id));
            return id;
        }

        /// <summary>
        /// As <see cref="GetLastMeasureId"/>; false instead of a <see cref="ZelException"/>.
        /// </summary>
        public bool TryGetLastMeasureId(out int id)
        {
            return Results.Succeeded("zel_get_lastMeasure", LastMeasureCode(out id));
        }

        private int LastMeasureCode(out int id)
        {
            int found = 0;
            int code = Call(() =>
            {
                var record = new Native.MeasureSummaryRecord();
                bool ok = Native.zel_get_lastMeasure(ref record);
                found = record.id;
                return ok ? 1 : 0;
            });
            id = found;
            return code;
        }

        /// <summary>
        /// Up to <paramref name="count"/> identifiers of the last measures, in the server's
        /// order. The library does not say how many it wrote: trailing
        /// identifiers 0 are taken as not sent and left out.
        /// </summary>
        public int[] GetLastMeasureIds(int count)
        {
            int[] ids;
            Results.Check("getLastMeasures", LastMeasuresCode(count, out ids));
            return ids;
        }

        /// <summary>
        /// As <see cref="GetLastMeasureIds"/>; false (and null) instead of a <see cref="ZelException"/>.
        /// </summary>
        public bool TryGetLastMeasureIds(int count, out int[] ids)
        {
            return Succeeded("getLastMeasures", LastMeasuresCode(count, out ids), ref ids);
        }

        /// <summary>
        /// The most identifiers <see cref="GetLastMeasureIds"/> asks for at once.
        /// </summary>
        public const int MaxLastMeasureIds = 10000;

        private int LastMeasuresCode(int count, out int[] ids)
        {
            if (count <= 0 || count > MaxLastMeasureIds)
                throw new ArgumentOutOfRangeException("count", count, "1 to " + MaxLastMeasureIds);
            var records = new Native.MeasureSummaryRecord[count];
            int code = Call(() => Native.getLastMeasures(count, records) ? 1 : 0);
            int used = records.Length;
            while (used > 0 && records[used - 1].id == 0) --used;
            ids = records.Take(used).Select(r => r.id).ToArray();
            return code;
        }

        /// <summary>
        /// The stored measure of that identifier.
        /// </summary>
        /// <exception cref="ZelException">No such measure, refused, or the exchange failed.</exception>
        public MeasureDetail GetMeasure(int id)
        {
            MeasureDetail value;
            Results.Check("zel_get_measure", MeasureCode(id, out value));
            return value;
        }

        /// <summary>
        /// False when there is no such measure (or the exchange failed).
        /// </summary>
        public bool TryGetMeasure(int id, out MeasureDetail value)
        {
            return Succeeded("zel_get_measure", MeasureCode(id, out value), ref value);
        }

        private int MeasureCode(int id, out MeasureDetail value)
        {
            return Read<Native.MeasureDetailRecord, MeasureDetail>(
                (ref Native.MeasureDetailRecord r) => Native.zel_get_measure(id, ref r) ? 1 : 0, out value);
        }

        // ---- plumbing

        // A Try form's answer: a failed one gives no value.
        private static bool Succeeded<T>(string export, int code, ref T value) where T : class
        {
            if (Results.Succeeded(export, code)) return true;
            value = null;
            return false;
        }

        // Reads into a cleared record; the managed copy takes (and frees) every
        // text the library wrote, whatever the result.
        private int Read<TNative, TManaged>(Reader<TNative> reader, out TManaged value)
            where TNative : struct where TManaged : new()
        {
            TManaged copy = default(TManaged);
            int code = Call(() =>
            {
                TNative record = RecordMapper.Blank<TNative>();
                int result = reader(ref record);
                copy = RecordMapper.Read<TManaged>(record);
                return result;
            });
            value = copy;
            return code;
        }

        private int Write<TNative>(object managed, Func<TNative, int> writer)
        {
            return Call(() =>
            {
                using (var texts = new Texts.Outgoing())
                {
                    return writer(RecordMapper.Write<TNative>(managed, texts));
                }
            });
        }
    }

    // The custom data of a measure to start, as the mapper converts it.
    internal sealed class MeasureCustomData
    {
        public int SampleType { get; set; }
        public List<MeasureProperty> Properties { get; set; } = new List<MeasureProperty>();
    }

    internal sealed class MeasureProperty
    {
        public string Name { get; set; }
    }
}
