/* The write and reads every consumer runs, however it reached the library. */
#ifndef ROUND_TRIP_H
#define ROUND_TRIP_H

#include "tessamere.h"

typedef struct TessamereCalls {
    IniResult(TESSAMERE_CALL *readItem)(const char *, const char *, void *, IniValueType);
    IniResult(TESSAMERE_CALL *readList)(const char *, const IniItem *, int32_t);
    IniResult(TESSAMERE_CALL *writeList)(const char *, const IniItem *, int32_t);
} TessamereCalls;

/* Writes three settings to `path`, reads them back one at a time and as a list,
 * and returns 0 when every result and value is as written, else 1. */
int RoundTrip(const TessamereCalls *calls, const char *path);

#endif
