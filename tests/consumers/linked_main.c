/* A consumer linked with the library at build time (CMake package or pkg-config). */
#include "round_trip.h"

#include <stdio.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s SETTINGS-FILE\n", argv[0]);
        return 2;
    }
    const TessamereCalls calls = {ReadIniItemData, ReadIniData, WriteIniData};
    return RoundTrip(&calls, argv[1]);
}
