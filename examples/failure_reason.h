/* Why a call of the library failed, found by the tool after the call from the
 * file system and the settings file itself; the library reports results only. */
#ifndef TESSAMERE_FAILURE_REASON_H
#define TESSAMERE_FAILURE_REASON_H

#include <stddef.h>

/* Where the first line whose key matches lies, by the readers' rules. */
typedef struct KeyLine {
    long number;       /* 1-based; 0 when no line holds the key */
    int inSystemSetup; /* the line stands in the [System Setup] section */
    char section[64];  /* the section it stands in, "" before any header */
} KeyLine;

/* Finds the first line of `path` holding `key`; returns 0 when the file cannot
 * be read. */
int FindKeyLine(const char *path, const char *key, KeyLine *line);

/* The number of the first line after line `after` of `path` that holds `key`
 * with a value text other than `text` (both trimmed), or 0. */
long LaterKeyLine(const char *path, const char *key, const char *text, long after);

/* Fills `reason` with why `path` cannot be opened for reading (`forWriting`
 * 0) or replaced (1), or with "" when nothing about the path explains it. */
void DescribePath(const char *path, int forWriting, char *reason, size_t size);

/* Why the readers could not read `key` and `text` back from one line: a CR,
 * LF or 0x1A in either ends the line, an "=" in the key splits it; NULL when
 * neither holds such a byte. */
const char *UnreadableSetting(const char *key, const char *text);

/* Fills `reason` with why a single-item write of `key` and `text` was refused
 * for a file that can be written, or with "". */
void DescribeItemRefusal(const char *path, const char *key, const char *text, char *reason,
                         size_t size);

#endif
