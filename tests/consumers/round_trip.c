/*
 * Drives the library only through the caller's function table, so linked and run-time-loaded
 * consumers pass the same checks; the first failure goes to stderr and ends the run with 1.
 */
#include "round_trip.h"

#include <stdio.h>
#include <string.h>

static int Check(int ok, const char *what) {
    if (!ok) fprintf(stderr, "consumer: %s\n", what);
    return ok;
}

int RoundTrip(const TessamereCalls *calls, const char *path) {
    int32_t speed = -7;
    /* The space and '=' inside the value must come back intact, not be taken as separators. */
    char name[] = "a b=c";
    unsigned char fast = 1;
    IniItem written[] = {
        {"Speed", &speed, IniInt}, {"Name", name, IniString}, {"Fast", &fast, IniBool}};
    if (!Check(calls->writeList(path, written, 3) == IniOk, "WriteIniData failed")) return 1;

    char readName[IniLineCapacity] = "";
    /* Asks for "name" though "Name" was written, so the lookup must ignore case. */
    if (!Check(calls->readItem(path, "name", readName, IniString) == IniOk,
               "ReadIniItemData failed") ||
        !Check(strcmp(readName, name) == 0, "ReadIniItemData read another Name"))
        return 1;

    int32_t readSpeed = 0;
    unsigned char readFast = 0;
    /* Listed in another order than written, so values must be matched by key, not position. */
    IniItem wanted[] = {{"Fast", &readFast, IniBool}, {"Speed", &readSpeed, IniInt}};
    if (!Check(calls->readList(path, wanted, 2) == IniOk, "ReadIniData failed") ||
        !Check(readSpeed == speed && readFast == 1, "ReadIniData read other values"))
        return 1;
    return 0;
}
