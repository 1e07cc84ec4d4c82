/* zel-dotnet: the client library of the analyser's measurement server.
 *
 * Plain C interface, valid C and C++, written for callers that use platform
 * invoke. Every export uses the caller-cleans-up convention (cdecl) and is
 * exported under its undecorated name. Results are either a one-byte boolean
 * (true 1, false 0) or a signed 32-bit integer; an export that fails inside
 * the middleware answers false or 2. A refusal by the server (a negative
 * status) is never reported as success: integer exports pass the negative
 * status on (it is never 2), boolean exports answer false. Nothing is ever
 * thrown across this interface.
 *
 * From .NET, declare each import with CallingConvention.Cdecl and each
 * boolean result with [return: MarshalAs(UnmanagedType.I1)]: the result is
 * one byte, not a 4-byte Win32 BOOL.
 *
 * Call the exports from one thread at a time: the library takes no locks.
 * Texts handed to the caller (record fields filled by the library) come
 * from CoTaskMemAlloc and belong to the caller, who frees them with
 * CoTaskMemFree. Texts given by the caller are copied and never kept.
 */
#ifndef ZEL_DOTNET_H
#define ZEL_DOTNET_H

#include <stdint.h>
#ifndef __cplusplus
#  include <stdbool.h>
#endif

#if defined(_WIN32)
#  if defined(ZEL_DOTNET_BUILDING)
#    define ZEL_API __declspec(dllexport)
#  elif defined(ZEL_DOTNET_STATIC)
#    define ZEL_API
#  else
#    define ZEL_API __declspec(dllimport)
#  endif
#  if defined(_M_IX86) || defined(__i386__)
#    define ZEL_CALL __cdecl
#  else
#    define ZEL_CALL
#  endif
#else
#  define ZEL_API __attribute__((visibility("default")))
#  define ZEL_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- interface records ---------------------------------------------------
 *
 * Layouts are those of a 32-bit process: natural alignment, doubles and
 * 64-bit integers on 8-byte boundaries, pointers 4 bytes, booleans one byte.
 * Gaps are never read or written by the library.
 *
 * Text fields (char*): on reading, the library sets a field to a fresh
 * CoTaskMemAlloc block holding the server's text, for the caller to free;
 * an empty text from the server leaves the field as it was. On writing, a
 * field's text is copied (a null pointer sends an empty text, except where a
 * list ends at a null pointer).
 * Dates are signed epoch seconds (local-time conversion; -1 when the date
 * cannot be represented); durations are signed microseconds. */

enum {
    ZEL_VERSION_CAPACITY = 5,       /* InstrumentCharacteristicsRecord.versions */
    ZEL_PROPERTY_CAPACITY = 50,     /* MeasureCustomDataRecord.properties */
    ZEL_SPECTRUM_CHANNELS = 8192,   /* MeasureDetailRecord.spectrum */
    ZEL_DPP_TEXT_CAPACITY = 100,    /* DPPConfigurationRecord.amptekConfig */
    ZEL_DATA_SET_CAPACITY = 50      /* StorageConfigurationRecord.dataSets */
};

/* 16 bytes: a decay rate and the date it refers to. */
typedef struct SourceActivityRecord {
    double sourceDecayRate;
    int64_t sourceActivityDate; /* epoch seconds */
} SourceActivityRecord;

/* 8 bytes: one component's version. On writing, a null componentName ends
 * the list of versions. */
typedef struct VersionRecord {
    char* componentName;
    char* version;
} VersionRecord;

/* 128 bytes (4-byte gap at offset 12). */
typedef struct InstrumentCharacteristicsRecord {
    char* dppSerialNumber;
    char* serialNumber;
    char* sourceSupplier;
    double sourceNominalDecayRate;
    SourceActivityRecord sourceInitialActivity;
    double resolution;
    double angle;
    double minDetectorTemperature;
    double maxDetectorTemperature;
    double minAcceleratingVoltage;
    double maxAcceleratingVoltage;
    VersionRecord versions[ZEL_VERSION_CAPACITY]; /* used entries first */
} InstrumentCharacteristicsRecord;

/* 4 bytes: one property name of a measure. On writing, a null name ends the
 * list of properties. */
typedef struct PropertyRecord {
    char* name;
} PropertyRecord;

/* 204 bytes: the custom data of a measure to start. */
typedef struct MeasureCustomDataRecord {
    int32_t sampleType;
    PropertyRecord properties[ZEL_PROPERTY_CAPACITY]; /* used entries first */
} MeasureCustomDataRecord;

/* 4 bytes: a measure's identifier. getLastMeasures fills an array of these. */
typedef struct MeasureSummaryRecord {
    int32_t id;
} MeasureSummaryRecord;

/* 40 bytes: when and how long a spectrum was acquired, and its energy scale. */
typedef struct SpectrumInformationRecord {
    int64_t startDate; /* epoch seconds */
    int64_t duration;  /* microseconds */
    int64_t liveTime;  /* microseconds */
    double evChannel;  /* electronvolts per channel */
    double offset;
} SpectrumInformationRecord;

/* 24 bytes (4-byte gap at offset 20). */
typedef struct DetectionResultRecord {
    double value;
    double sigma;
    int32_t decision;
} DetectionResultRecord;

/* 32832 bytes: one whole measure. Channels the server does not send keep
 * what they held; counts beyond the last channel are dropped. */
typedef struct MeasureDetailRecord {
    int32_t spectrum[ZEL_SPECTRUM_CHANNELS];
    DetectionResultRecord detectionResult;         /* at byte 32768 */
    SpectrumInformationRecord spectrumInformation; /* at byte 32792 */
} MeasureDetailRecord;

/* ---- notification records ----------------------------------------------
 * Built afresh, cleared, for each notification on the delivering thread's
 * stack: a field the notification lacks, or that fails to read, is 0. A
 * callback receives the address and must copy what it keeps. */

/* 24 bytes (5-byte gap at offset 19): the instrument's conditions. */
typedef struct ConditionsRecord {
    double temperature;
    double acceleratingVoltage;
    bool readyForAcquisition;
    bool acceptableTemperature;
    bool acceptableAcceleratingVoltage;
} ConditionsRecord;

/* 32 bytes (4-byte gap at offset 4): handed to the status callback. */
typedef struct StatusNotificationRecord {
    int32_t status;
    ConditionsRecord conditions; /* at byte 8 */
} StatusNotificationRecord;

/* 32808 bytes: handed to the spectrum callback. The information comes
 * first, then the channels. Channels the notification does not fill read
 * 0; counts beyond the last channel are dropped. */
typedef struct SpectrumNotificationRecord {
    SpectrumInformationRecord information;
    int32_t data[ZEL_SPECTRUM_CHANNELS]; /* at byte 40 */
} SpectrumNotificationRecord;

/* A notification callback (cdecl): receives the address of a
 * StatusNotificationRecord, SpectrumNotificationRecord or
 * DetectionResultRecord, which lives only while the callback runs. */
typedef void(ZEL_CALL* zel_notification_callback)(void* record);

/* ---- configuration records -----------------------------------------------
 * Every field bears the name of its tuple field. Sub-records are inline. */

/* 400 bytes: the DPP configuration texts, in order. On writing, the first
 * null slot ends the list; on reading, empty texts take no slot and slots
 * after the last text keep what they held. */
typedef struct DPPConfigurationRecord {
    char* amptekConfig[ZEL_DPP_TEXT_CAPACITY];
} DPPConfigurationRecord;

/* 8 bytes: one data set. On writing, a null name ends the list of data
 * sets. On reading, a data set with an empty name still takes its entry:
 * read into a null name pointer, it gets a fresh empty text (a 1-byte
 * CoTaskMemAlloc block the caller frees), so that writing the record back
 * keeps the data set in its place. */
typedef struct DataSetConfigurationRecord {
    char* name;
    int32_t sequenceMaxValue;
} DataSetConfigurationRecord;

/* 400 bytes: the data sets into which measures are stored. */
typedef struct StorageConfigurationRecord {
    DataSetConfigurationRecord dataSets[ZEL_DATA_SET_CAPACITY];
} StorageConfigurationRecord;

/* 40 bytes: the calibration settings. */
typedef struct CalibrationConfigurationRecord {
    int64_t minDuration; /* microseconds */
    int64_t maxDuration; /* microseconds */
    int32_t peakChannelMinCount;
    /* 20: 4-byte gap */
    double maxEvPerChannel;
    int32_t peakWidthComputation;
    int32_t halfSmoothingWidth;
} CalibrationConfigurationRecord;

/* 72 bytes: the result of the energy calibration. */
typedef struct CalibrationResultRecord {
    int32_t channelPbLb;
    /* 4: 4-byte gap */
    double energyPbLb;
    int32_t channelWKa;
    /* 20: 4-byte gap */
    double energyWKa;
    SourceActivityRecord sourceActivity;
    double evChannel;
    int64_t lastCalibrationDate; /* epoch seconds */
    double offset;
} CalibrationResultRecord;

/* 24 bytes: reference values for lead. */
typedef struct ReferenceInformationRecord {
    double leadConcentration;
    double leadLaIntensity;
    double leadLbIntensity;
} ReferenceInformationRecord;

/* 104 bytes: the measure settings. */
typedef struct MeasureConfigurationRecord {
    double leadDetectionThreshold;
    CalibrationResultRecord calibration;
    ReferenceInformationRecord referenceInformation;
} MeasureConfigurationRecord;

/* 168 bytes: the acquisition settings. The last 16 bytes are not exchanged:
 * the library never reads or writes them. */
typedef struct AcqConfigurationRecord {
    int64_t frequency; /* microseconds */
    CalibrationConfigurationRecord calibration;
    MeasureConfigurationRecord measure;
    unsigned char reserved[16];
} AcqConfigurationRecord;

/* 72 bytes. */
typedef struct AlgorithmGlobalsRecord {
    int64_t theta_0; /* epoch seconds */
    int64_t t_0; /* epoch seconds */
    int64_t t_1; /* microseconds */
    double A_0;
    double seuil_regl;
    double Compton_mini;
    double conf;
    int64_t T_demivie; /* microseconds */
    double Max_i_0Pb;
} AlgorithmGlobalsRecord;

/* 48 bytes. */
typedef struct AlgorithmParticularitiesRecord {
    double LimPONEBaKalpha_0;
    double LimPONEZnKalpha_0;
    double LimZnKalpha_0;
    double LimTiKalpha_0;
    double Min_ip_ec;
    double Max_ip_ec;
} AlgorithmParticularitiesRecord;

/* 168 bytes. */
typedef struct AlgorithmXRaylinesLRecord {
    double LimiteLalpha;
    double ValeurLalphalimite;
    double LimiteLbeta;
    double ValeurLbetalimite;
    double LEL;
    double LZN;
    double LET;
    double CrefB_L;
    double CrefH_L;
    double EXP_A;
    double EXP_B;
    double RLbetaLalpha_lim;
    double RLbetaLalpha_lim_2;
    double plage_L;
    double booster_L1;
    double booster_Lel;
    double booster_Lzn;
    double booster_Lti;
    double booster_Lec;
    double C_L_max;
    bool P_K;
    /* 161: 7-byte gap */
} AlgorithmXRaylinesLRecord;

/* 112 bytes. */
typedef struct AlgorithmXRaylinesKRecord {
    double LimiteKalpha;
    double ValeurKalphalimite;
    double KEL;
    double KZN;
    double KET;
    double KEC;
    double CrefB_K;
    double CrefH_K;
    double plage_K;
    double booster_K1;
    double booster_Kel;
    double booster_Kzn;
    double booster_Kti;
    double booster_Kec;
} AlgorithmXRaylinesKRecord;

/* 80 bytes. */
typedef struct AlgorithmXRaylinesLbRecord {
    double Lb_EC;
    double Lb_EL;
    double Lb_ET;
    double Lb_ZN;
    double plage_Lb;
    double booster_Lb1;
    double booster_Lb_ec;
    double booster_Lb_el;
    double booster_Lb_ti;
    double booster_Lb_zn;
} AlgorithmXRaylinesLbRecord;

/* 592 bytes. */
typedef struct AlgorithmCalibratedReference0Record {
    int64_t TrefB_s; /* microseconds */
    int64_t TrefB_p; /* microseconds */
    int64_t TrefB_ti; /* microseconds */
    int64_t TrefB_zn; /* microseconds */
    int64_t TrefB_el; /* microseconds */
    int64_t TrefB_ec; /* microseconds */
    int64_t TrefH_s; /* microseconds */
    int64_t TrefH_p; /* microseconds */
    int64_t TrefH_ti; /* microseconds */
    int64_t TrefH_zn; /* microseconds */
    int64_t TrefH_el; /* microseconds */
    int64_t TrefH_ec; /* microseconds */
    double Lalpha_refB_s_0;
    double Lalpha_refB_p_0;
    double Lalpha_refB_p_ti_0;
    double Lalpha_refB_p_zn_0;
    double Lalpha_refB_p_el_0;
    double Lalpha_refB_p_ec_0;
    double Lbeta_refB_s_0;
    double Lbeta_refB_p_0;
    double Lbeta_refB_p_ti_0;
    double Lbeta_refB_p_zn_0;
    double Lbeta_refB_p_el_0;
    double Lbeta_refB_p_ec_0;
    double Kalpha_refB_p_0;
    double Kalpha_refB_p_ti_0;
    double Kalpha_refB_p_zn_0;
    double Kalpha_refB_p_el_0;
    double Kalpha_refB_p_ec_0;
    double C_L_refH;
    double C_K_refH;
    double Lalpha_refH_p_0;
    double Lalpha_refH_p_ti_0;
    double Lalpha_refH_p_zn_0;
    double Lalpha_refH_p_el_0;
    double Lalpha_refH_s_0;
    double Lalpha_refH_p_ec_0;
    double Lbeta_refH_s_0;
    double Lbeta_refH_p_0;
    double Lbeta_refH_p_ti_0;
    double Lbeta_refH_p_zn_0;
    double Lbeta_refH_p_el_0;
    double Lbeta_refH_p_ec_0;
    double Kalpha_refH_p_0;
    double Kalpha_refH_p_ti_0;
    double Kalpha_refH_p_zn_0;
    double Kalpha_refH_p_el_0;
    double Kalpha_refH_p_ec_0;
    int64_t Lim1_tau; /* microseconds */
    int64_t Lim2_tau; /* microseconds */
    double a_Bs1;
    double a_Bs2;
    double b_Bs1;
    double b_Bs2;
    double a_Bp1;
    double a_Bp2;
    double b_Bp1;
    double b_Bp2;
    double a_Bti1;
    double a_Bti2;
    double b_Bti1;
    double b_Bti2;
    double a_Bzn1;
    double a_Bzn2;
    double b_Bzn1;
    double b_Bzn2;
    double a_Bel1;
    double a_Bel2;
    double b_Bel1;
    double b_Bel2;
    double a_Bec1;
    double a_Bec2;
    double b_Bec1;
    double b_Bec2;
} AlgorithmCalibratedReference0Record;

/* 56 bytes. */
typedef struct AlgorithmAccuracyChecksRecord {
    int64_t Trefvj_0; /* microseconds */
    double Lim_deriv_Cvj;
    double Cvj_th;
    double LimiteLbetavj;
    double ValeurLbetavjlimite;
    double Lbeta_refvj_0;
    double Cvj_ajust;
} AlgorithmAccuracyChecksRecord;

/* 40 bytes. */
typedef struct AlgorithmResultChoicesRecord {
    bool bd_el;
    bool bd_zn;
    bool bd_ti;
    bool bd_ec;
    /* 4: 4-byte gap */
    double Lalpha_0_limite;
    double Lbeta_0_limite;
    double Kalpha_0_limite;
    double Kbeta_0_limite;
} AlgorithmResultChoicesRecord;

/* 96 bytes. */
typedef struct AlgorithmLivetimeChecksRecord {
    int64_t Tau1_t0; /* microseconds */
    int64_t Tau1_t1; /* microseconds */
    int64_t Tau2_t0; /* microseconds */
    int64_t Tau2_t1; /* microseconds */
    int64_t Tau3_t0; /* microseconds */
    int64_t Tau3_t1; /* microseconds */
    int64_t Tau4_t0; /* microseconds */
    int64_t Tau4_t1; /* microseconds */
    double amort_1;
    int64_t Tau5_t0; /* microseconds */
    int64_t Tau5_t1; /* microseconds */
    double amort_2;
} AlgorithmLivetimeChecksRecord;

/* 1264 bytes: the parameters of the lead-detection algorithm, in nine
 * groups. The fields keep the server's own names. */
typedef struct AlgorithmConfigurationRecord {
    AlgorithmGlobalsRecord globals;
    AlgorithmParticularitiesRecord particularities;
    AlgorithmXRaylinesLRecord xRaylinesL;
    AlgorithmXRaylinesKRecord xRaylinesK;
    AlgorithmXRaylinesLbRecord xRaylinesLb;
    AlgorithmCalibratedReference0Record calibratedReference0;
    AlgorithmAccuracyChecksRecord accuracyChecks;
    AlgorithmResultChoicesRecord resultChoices;
    AlgorithmLivetimeChecksRecord livetimeChecks;
} AlgorithmConfigurationRecord;

/* 2240 bytes: the server's whole configuration. */
typedef struct InstrumentConfigurationRecord {
    int32_t version;
    DPPConfigurationRecord dpp;
    StorageConfigurationRecord storage;
    /* 804: 4-byte gap */
    AcqConfigurationRecord acq;
    AlgorithmConfigurationRecord algorithm;
} InstrumentConfigurationRecord;

/* ---- connection -------------------------------------------------------- */

/* Binds the server "zel_server" at host:port (both texts used unchanged).
 * 0: bound to that server. -1: it could not be bound, or host or port is
 * null; an earlier binding then stays in use. 2: middleware failure. */
ZEL_API int32_t ZEL_CALL zel_connect(const char* host, const char* port);
/* Drops the binding (a registered observer stays). 0, or 2. */
ZEL_API int32_t ZEL_CALL zel_disconnect(void);

/* ---- control ------------------------------------------------------------
 * Without a bound server these answer as for a middleware failure. */

/* 0 started; the server's negative status when it refused; 2 on failure. */
ZEL_API int32_t ZEL_CALL zel_startCalibration(void);
/* true accepted; false refused by the server, or on failure. */
ZEL_API bool ZEL_CALL zel_abort(void);
/* The server's status unchanged (negative: refused); 2 on failure. */
ZEL_API int32_t ZEL_CALL startAccuracyCheck(void);
/* 1 accepted, 0 refused by the server, 2 on failure. */
ZEL_API int32_t ZEL_CALL zel_acquisition_byCount(int32_t counts);
/* duration in microseconds. 1 accepted, 0 refused, 2 on failure. */
ZEL_API int32_t ZEL_CALL zel_acquisition_byDuration(int64_t duration);
/* 0 asked; the server's negative status when it refused (nothing running,
 * say); 2 on failure. */
ZEL_API int32_t ZEL_CALL zel_request_stop_measure(void);
/* true reset; false refused by the server, or on failure. */
ZEL_API bool ZEL_CALL zel_reset_configuration(void);
/* true set; false refused by the server, or on failure. */
ZEL_API bool ZEL_CALL zel_set_logLevel(int32_t component, int32_t level);

/* ---- instrument characteristics and measure start ---------------------
 * These answer 0 when the server accepted, the server's negative status when
 * it refused, and 2 on a middleware failure or a null record pointer
 * (nothing is then sent or written). */

/* Fills *characteristics. Numbers are always written (0.0 when the server
 * has none, or refused); texts and versions only where the server has
 * them. */
ZEL_API int32_t ZEL_CALL zel_get_characteristics(InstrumentCharacteristicsRecord* characteristics);
/* Sends the whole record as the server's new characteristics. */
ZEL_API int32_t ZEL_CALL zel_set_characteristics(InstrumentCharacteristicsRecord characteristics);
/* Starts a measure. Only the lowest byte of autoStop's argument slot is read
 * (non-zero: true). A negative result means no measure was started: one
 * that is running belongs to someone else. */
ZEL_API int32_t ZEL_CALL zel_start_measure(MeasureCustomDataRecord customData, bool autoStop);

/* ---- configuration --------------------------------------------------------
 * Both answer 0 when the server accepted, the server's negative status when
 * it refused, and 2 on a middleware failure or a null record pointer
 * (nothing is then asked or written). */

/* Fills *configuration. Numbers, flags, dates and durations are always
 * written (0 when the server has none); texts only where the server has
 * them. After a refusal the record holds those zeros, not the server's
 * configuration: do not write it back. */
ZEL_API int32_t ZEL_CALL zel_get_configuration(InstrumentConfigurationRecord* configuration);
/* Sends the record as the server's new configuration: the server's own
 * configuration is read first, its top-level fields are kept, and the
 * version and the four groups are rebuilt from the record alone. When that
 * read is refused, nothing is written and its negative status is answered;
 * otherwise the write's status (0 or negative). */
ZEL_API int32_t ZEL_CALL zel_set_configuration(InstrumentConfigurationRecord configuration);

/* ---- measures -------------------------------------------------------------
 * true when the server's status is exactly 1; false for any other status,
 * on a middleware failure, and for a null pointer (nothing is then asked or
 * written). */

/* The last measure's identifier (0 when the server gives none). */
ZEL_API bool ZEL_CALL zel_get_lastMeasure(MeasureSummaryRecord* measure);
/* Writes the identifiers of the server's last measures, in the server's
 * order, into ids[0] to ids[count - 1] at most; entries after the last one
 * sent keep what they held. count <= 0 writes nothing. */
ZEL_API bool ZEL_CALL getLastMeasures(int32_t count, MeasureSummaryRecord* ids);
/* Fills *measure with the measure of that identifier. */
ZEL_API bool ZEL_CALL zel_get_measure(int32_t id, MeasureDetailRecord* measure);

/* ---- notifications ----------------------------------------------------------
 * zel_registerObserver listens on the port after `port` (its text read as a
 * decimal number) and hands the server the observer's address on `host`.
 * 0: registered. 1: not registered (already registered, a null host or
 * port, the endpoint could not be opened, or a failure while the observer
 * was being put in place; nothing is then left open). 2: registered
 * locally only (not connected, or the server could not be told).
 * Negative: the server's status when it refused the observer; the local
 * registration is then undone (endpoint closed, observer withdrawn), so a
 * later call can register again.
 * A null callback is never called. The callbacks run on a thread of the
 * middleware, possibly while an export runs on another thread, and must
 * stay callable for as long as the library is loaded. */

ZEL_API int32_t ZEL_CALL zel_registerObserver(const char* host, const char* port,
                                              zel_notification_callback status,
                                              zel_notification_callback spectrum,
                                              zel_notification_callback detection);
/* 0: unregistered. 1: nothing was registered. 2: not connected (nothing
 * changes), or a middleware failure. Negative: the server's status when it
 * refused; the local side is withdrawn all the same. */
ZEL_API int32_t ZEL_CALL zel_unregisterObserver(void);

#ifdef __cplusplus
}
#endif

#endif /* ZEL_DOTNET_H */
