/* The public header compiled as C: its types and exports as a C host sees
 * them. */
#include "zel_dotnet.h"

#include <stddef.h>

int zel_header_c_check(void);

int zel_header_c_check(void) {
    int32_t (ZEL_CALL * connect)(const char*, const char*) = zel_connect;
    bool (ZEL_CALL * abort_fn)(void) = zel_abort;
    zel_notification_callback callback = NULL;
    (void)callback;
    /* Null texts bind nothing; without a server the boolean export fails. */
    if (connect(NULL, "1") != -1) return 1;
    if (abort_fn() != false) return 2;
    if (zel_acquisition_byDuration(INT64_C(1)) != 2) return 3;
    if (sizeof(bool) != 1) return 4;
    /* Null record pointers: nothing is asked, the failure value comes back. */
    if (zel_get_characteristics(NULL) != 2) return 5;
    if (zel_get_lastMeasure(NULL) != false) return 6;
    if (getLastMeasures(3, NULL) != false) return 7;
    if (zel_get_measure(1, NULL) != false) return 8;
    if (zel_get_configuration(NULL) != 2) return 9;
    /* Null texts register nothing; not registered, nothing to unregister. */
    if (zel_registerObserver(NULL, "5000", NULL, NULL, NULL) != 1) return 10;
    if (zel_unregisterObserver() != 1) return 11;
#if UINTPTR_MAX == 0xFFFFFFFFu
    /* A C compiler lays the records out as the library does. */
    if (sizeof(InstrumentCharacteristicsRecord) != 128) return 20;
    if (offsetof(InstrumentCharacteristicsRecord, sourceNominalDecayRate) != 16) return 21;
    if (offsetof(InstrumentCharacteristicsRecord, versions) != 88) return 22;
    if (sizeof(MeasureCustomDataRecord) != 204) return 23;
    if (sizeof(MeasureDetailRecord) != 32832) return 24;
    if (offsetof(MeasureDetailRecord, spectrumInformation) != 32792) return 25;
    if (sizeof(DetectionResultRecord) != 24) return 26;
    if (sizeof(SpectrumInformationRecord) != 40) return 27;
    if (sizeof(InstrumentConfigurationRecord) != 2240) return 28;
    if (offsetof(InstrumentConfigurationRecord, acq) != 808) return 29;
    if (offsetof(InstrumentConfigurationRecord, algorithm) != 976) return 30;
    if (offsetof(AlgorithmConfigurationRecord, livetimeChecks) != 1168) return 31;
    if (offsetof(AlgorithmXRaylinesLRecord, P_K) != 160) return 32;
    if (offsetof(AcqConfigurationRecord, reserved) != 152) return 33;
    if (sizeof(StatusNotificationRecord) != 32) return 34;
    if (offsetof(StatusNotificationRecord, conditions) != 8) return 35;
    if (offsetof(ConditionsRecord, acceptableAcceleratingVoltage) != 18) return 36;
    if (sizeof(SpectrumNotificationRecord) != 32808) return 37;
    if (offsetof(SpectrumNotificationRecord, data) != 40) return 38;
#endif
    return 0;
}
