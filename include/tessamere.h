/*
 * tessamere.h - keep a handful of settings in a plain-text settings file.
 *
 * A settings file is 8-bit text: a "[System Setup]" header line, then one
 * "key = value" line per setting, every line ended by CR LF. The readers know
 * no sections and no comments: they match a line by the text before its first
 * "=", spaces around it trimmed, ASCII letter case ignored.
 *
 * Every function names the settings file by path and does all of its work
 * before it returns: there is no handle and no initialisation call. The caller
 * owns all memory it passes in; the library keeps no pointer beyond a call.
 * Any thread may call any function. The two writers lock the file against
 * each other, from threads and processes alike (on Windows, every process of
 * the user's session), so that writes of one file take effect one after
 * another; a writer that cannot have the lock within 5 seconds gives
 * IniWriteFailed with the file untouched. Readers take no lock. The echo
 * reaches standard output in call order; on Windows it goes through
 * msvcrt.dll's stdout, so a host on another C runtime (UCRT) sees it
 * unordered with its own output.
 *
 * Nothing outside this header is the library's interface.
 */
#ifndef TESSAMERE_H
#define TESSAMERE_H

#include <stdint.h> /* int32_t */

#if defined(_WIN32)
#define TESSAMERE_CALL __cdecl
#if defined(TESSAMERE_BUILDING)
#define TESSAMERE_API __declspec(dllexport)
#else
#define TESSAMERE_API __declspec(dllimport)
#endif
#else
#define TESSAMERE_CALL
#if defined(TESSAMERE_BUILDING)
#define TESSAMERE_API __attribute__((visibility("default")))
#else
#define TESSAMERE_API
#endif
#endif

#define TESSAMERE_VERSION_MAJOR 1
#define TESSAMERE_VERSION_MINOR 0
#define TESSAMERE_VERSION_PATCH 0

#ifdef __cplusplus
extern "C" {
#endif

/* The type of a setting's value, and so of the caller storage behind `value`.
 * Any other code is "unlisted": nothing is stored or echoed for it. */
typedef int32_t IniValueType;
enum IniValueTypeCode {
    IniBool = 0,  /* one byte; read: 1 for "true" in any case, else 0; written: "True" for 1 */
    IniInt = 1,   /* int32_t, decimal text */
    IniString = 2 /* char buffer, zero-terminated; at least IniLineCapacity bytes for a read */
};

/* The result of every function. There is no code 2. */
typedef int32_t IniResult;
enum IniResultCode {
    IniOk = 0,          /* the operation ran to its end (a key not found is not a failure) */
    IniWriteFailed = 1, /* a writer could not store the settings file */
    IniBadArgument = 3, /* a null pointer, a zero count, or a text too long for a line (a
                           string value over 1022 characters for WriteIniItemData, a line
                           over 1023 for WriteIniData); nothing was opened or echoed */
    IniOpenFailed = 4   /* the settings file could not be opened */
};

/* One line of the format with its terminating zero: a line holds at most 1023 characters. */
enum { IniLineCapacity = 1024 };

/* One setting for the batch functions. */
typedef struct IniItem {
    const char *key;   /* the key as the caller spells it */
    void *value;       /* storage of the form `type` names */
    IniValueType type; /* an IniValueType code */
} IniItem;

/* Finds the first line of the file whose key matches `key` and stores its value
 * into `value` by `type`, then echoes the stored value and "\n" on standard output.
 * Returns IniOk whether or not the key was found (storage untouched, no echo when
 * not), IniOpenFailed when the file cannot be opened for reading (or is not a
 * regular file), IniBadArgument when `iniPath`, `key` or `value` is null. */
TESSAMERE_API IniResult TESSAMERE_CALL ReadIniItemData(const char *iniPath, const char *key,
                                                       void *value, IniValueType type);

/* Stores one setting in the "System Setup" section of the file as "key= value",
 * creating the file or the section when missing, and leaves every other byte of
 * the file as it was. Concurrent calls, from threads or processes, are serialised.
 * Echoes nothing. Returns IniOk; IniWriteFailed when the setting cannot be stored
 * so that the readers read it back (another line for the key would be met first,
 * a CR, LF or 0x1A in key or value, an "=" in the key, a line over 1023
 * characters, a file that may not be written) or the write fails, the file then
 * keeping its old content; IniBadArgument when a pointer is null or a string value
 * holds more than 1022 characters. On Windows the same refusals are made first;
 * then the system's WritePrivateProfileStringA writes a copy of the file in the
 * user's temporary folder, kept only when the readers read it as the file but for
 * the key (else IniWriteFailed, the file as it was). The file then takes that
 * writer's form ("key=value" without spaces, no empty lines, CR LF line ends). A
 * relative path is taken from the current folder; a full path of MAX_PATH (260)
 * characters or more is refused. */
TESSAMERE_API IniResult TESSAMERE_CALL WriteIniItemData(const char *iniPath, const char *key,
                                                        const void *value, IniValueType type);

/* Fills the storage of `count` records in one forward pass over the file, rewinding
 * for a key that stands behind the current position. Echoes "index: key = " per
 * record, then the stored value or "Can't find this keyline", and "\n". A negative
 * count reads nothing. Returns IniOk whatever was found, IniOpenFailed when the file
 * cannot be opened for reading, IniBadArgument when `iniPath` or `items` is null,
 * `count` is 0, or a record's key or value is null. */
TESSAMERE_API IniResult TESSAMERE_CALL ReadIniData(const char *iniPath, const IniItem *items,
                                                   int32_t count);

/* Replaces the file with "[System Setup]" and one "key = value" line per record of a
 * listed type, CR LF line ends, echoing each value and "\n" on standard output.
 * Returns IniOk, IniOpenFailed when the file cannot be opened for writing (nothing
 * is echoed), IniWriteFailed when the text could not be stored in full or the lock
 * was not had in time (the file then keeps its old content), or IniBadArgument when
 * `iniPath` or `items` is null, `count` is 0, a record's key or value is null, or a
 * line would exceed 1023 characters (nothing opened or echoed). A negative count
 * writes the header alone. Both writers resolve the path once and replace the file
 * through a new file beside it, flushed to disk and renamed over it, that carries
 * its owner, mode, ACL and extended attributes (on Windows its hidden, system,
 * archive and not-indexed attributes; there the new file takes the folder's ACL);
 * where that would lose something (another owner, a second hard link) or is
 * refused (on Windows, a file another program holds open), they rewrite the file
 * in place, space reserved first and the old content put back on a failure. A
 * missing file appears only complete. */
TESSAMERE_API IniResult TESSAMERE_CALL WriteIniData(const char *iniPath, const IniItem *items,
                                                    int32_t count);

#ifdef __cplusplus
}
#endif

#endif /* TESSAMERE_H */
