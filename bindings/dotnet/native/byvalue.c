/* zel-dotnet-byvalue: the three exports that take a record by value, taken
 * by pointer instead. Mono's hybrid thread suspend copies a by-value struct
 * argument with managed code after the call has left managed state, and a
 * collection that starts in that window aborts the runtime; a record passed
 * by pointer is marshalled before. So the binding hands the record's address
 * here and this copies it into the argument area natively. A null pointer
 * answers 2, the library's failure code for these calls, and calls nothing.
 */
#include "zel_dotnet.h"

#include <stddef.h>

#if defined(_WIN32)
#  define ZEL_BYVALUE_API
#else
#  define ZEL_BYVALUE_API __attribute__((visibility("default")))
#endif

enum { byvalue_failed = 2 };

ZEL_BYVALUE_API int32_t ZEL_CALL zel_byvalue_set_characteristics(const InstrumentCharacteristicsRecord* characteristics)
{
    return characteristics == NULL ? byvalue_failed : zel_set_characteristics(*characteristics);
}

ZEL_BYVALUE_API int32_t ZEL_CALL zel_byvalue_start_measure(const MeasureCustomDataRecord* customData, bool autoStop)
{
    return customData == NULL ? byvalue_failed : zel_start_measure(*customData, autoStop);
}

ZEL_BYVALUE_API int32_t ZEL_CALL zel_byvalue_set_configuration(const InstrumentConfigurationRecord* configuration)
{
    return configuration == NULL ? byvalue_failed : zel_set_configuration(*configuration);
}
