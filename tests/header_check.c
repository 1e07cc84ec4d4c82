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
    return 0;
}
