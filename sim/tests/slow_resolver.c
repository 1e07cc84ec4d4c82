/* A getaddrinfo that takes three seconds for any name ending in
 * ".slow.test" and then finds nothing, as a resolver waiting for a server
 * that does not answer does; every other name goes to the system's. Loaded
 * into zel-sim with LD_PRELOAD by the tests of slow name resolution. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <netdb.h>
#include <string.h>
#include <time.h>

typedef int (*getaddrinfo_fn)(const char*, const char*, const struct addrinfo*, struct addrinfo**);

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** res) {
    static const char suffix[] = ".slow.test";
    const size_t n = node ? strlen(node) : 0;
    if (n >= sizeof suffix - 1 && strcmp(node + n - (sizeof suffix - 1), suffix) == 0) {
        struct timespec three = {3, 0};
        while (nanosleep(&three, &three) != 0) {
        }
        return EAI_NONAME;
    }
    getaddrinfo_fn real;
    void* found = dlsym(RTLD_NEXT, "getaddrinfo");
    memcpy(&real, &found, sizeof real); /* an object pointer as a function pointer, without the cast C forbids */
    return real ? real(node, service, hints, res) : EAI_SYSTEM;
}
