/* A consumer that loads the library by path at run time and finds the
 * functions by name. */
#include "round_trip.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

/* POSIX guarantees that a data pointer from dlsym converts to a function
 * pointer; memcpy spells the conversion without a pedantic warning. */
static int Bind(void *handle, const char *name, void *slot) {
    void *symbol = dlsym(handle, name);
    memcpy(slot, &symbol, sizeof symbol);
    return symbol != NULL;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s LIBRARY SETTINGS-FILE\n", argv[0]);
        return 2;
    }
    void *handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        fprintf(stderr, "consumer: %s\n", dlerror());
        return 2;
    }
    TessamereCalls calls;
    if (!Bind(handle, "ReadIniItemData", &calls.readItem) ||
        !Bind(handle, "ReadIniData", &calls.readList) ||
        !Bind(handle, "WriteIniData", &calls.writeList)) {
        fprintf(stderr, "consumer: %s lacks an export\n", argv[1]);
        return 2;
    }
    int failed = RoundTrip(&calls, argv[2]);
    dlclose(handle);
    return failed;
}
