/* Scans a settings file line by line and asks the file system about a path, to turn a bare failure
   result into a readable reason. FindKeyLine and LaterKeyLine both split the file with NextLine
   and match lines with HoldsKey, so they agree on line numbers and on what counts as a key.
   DescribePath looks at the path alone; DescribeItemRefusal tests the key and text first and
   searches the file only if they pass. The macro must stand before the first include to act on the
   system headers. */
#define _POSIX_C_SOURCE 200809L
#include "failure_reason.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#define W_OK 2
#define R_OK 4
#define access _access
#else
#include <unistd.h>
#endif

enum { LineCapacity = 1024, EndOfText = 0x1A };

static int IsUpper(int c) {
    return c >= 'A' && c <= 'Z';
}

/* ASCII letters compared without case, nothing else; `a` and `b` hold `size` bytes. */
static int SameKey(const char *a, size_t aSize, const char *b, size_t bSize) {
    if (aSize != bSize) return 0;
    for (size_t i = 0; i < aSize; ++i) {
        /* Only A to Z are folded, so "SPEED" equals "speed" whatever the locale, while bytes above
           0x7F must match exactly. */
        int x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (IsUpper(x)) x += 'a' - 'A';
        if (IsUpper(y)) y += 'a' - 'A';
        if (x != y) return 0;
    }
    return 1;
}

/* Narrows [*begin, *end) by the spaces at both ends. */
static void Trim(const char **begin, const char **end) {
    /* The bounds test comes first, so an all-space range shrinks to an empty one without a read
       past its end. Tabs are kept. */
    while (*begin < *end && **begin == ' ')
        ++*begin;
    while (*end > *begin && (*end)[-1] == ' ')
        --*end;
}

/* Reads one line's text into `text` as the readers take it; returns its length,
 * or -1 at the end of the text. */
static long NextLine(FILE *file, char *text) {
    long length = 0;
    int ended = 0, c = 0, any = 0;
    while ((c = getc(file)) != EOF && c != EndOfText) {
        any = 1;
        if (c == '\n') break;
        /* A NUL or a full buffer stops the storing, not the reading: the rest of the line is still
           consumed, so the next call begins at a true line start and line numbers stay right. */
        if (c == '\0') ended = 1;
        if (!ended && length < LineCapacity - 1) text[length++] = (char)c;
    }
    if (!any) return -1;
    /* With the byte pushed back, the next call meets it at once, with `any` still 0, and returns
       -1, so nothing after it is read. */
    if (c == EndOfText) ungetc(c, file);
    if (length > 0 && text[length - 1] == '\r' && c == '\n') --length;
    text[length] = '\0';
    return length;
}

/* Whether the line text [text, text + length) holds the trimmed key
 * [keyBegin, keyEnd); if so, its trimmed value part into [*value, *valueEnd). */
static int HoldsKey(const char *text, long length, const char *keyBegin, const char *keyEnd,
                    const char **value, const char **valueEnd) {
    if (length == 0) return 0;
    const char *equals = memchr(text, '=', (size_t)length);
    /* Without an "=" the whole line serves as key and value alike: "Speed = 42" gives "Speed" and
       "42", but a lone "Speed" gives "Speed" for both. */
    const char *partBegin = text, *partEnd = equals ? equals : text + length;
    Trim(&partBegin, &partEnd);
    if (!SameKey(partBegin, (size_t)(partEnd - partBegin), keyBegin, (size_t)(keyEnd - keyBegin)))
        return 0;
    *value = equals ? equals + 1 : text;
    *valueEnd = text + length;
    Trim(value, valueEnd);
    return 1;
}

int FindKeyLine(const char *path, const char *key, KeyLine *line) {
    FILE *file = fopen(path, "rb");
    if (!file) return 0;
    const char *keyBegin = key, *keyEnd = key + strlen(key);
    Trim(&keyBegin, &keyEnd);
    static const char SystemSetup[] = "System Setup";
    char text[LineCapacity];
    long length, number = 0;
    memset(line, 0, sizeof *line);
    while ((length = NextLine(file, text)) >= 0) {
        ++number;
        const char *begin = text, *end = text + length;
        Trim(&begin, &end);
        /* The section is updated before the key test below, which header lines go through too, so
           the key "[A]" can match a header itself. */
        if (begin < end && *begin == '[') {
            const char *close = memchr(begin, ']', (size_t)(end - begin));
            const char *name = begin + 1, *nameEnd = close ? close : end;
            Trim(&name, &nameEnd);
            size_t size = (size_t)(nameEnd - name);
            /* A long name is cut to 63 bytes for the message, but the comparison below uses its
               full length. */
            if (size >= sizeof line->section) size = sizeof line->section - 1;
            memcpy(line->section, name, size);
            line->section[size] = '\0';
            line->inSystemSetup =
                SameKey(name, (size_t)(nameEnd - name), SystemSetup, sizeof SystemSetup - 1);
        }
        const char *value, *valueEnd;
        if (HoldsKey(text, length, keyBegin, keyEnd, &value, &valueEnd)) {
            line->number = number;
            break;
        }
    }
    /* Without a match these fields still describe the last header passed, so they are cleared. */
    if (line->number == 0) line->inSystemSetup = 0, line->section[0] = '\0';
    fclose(file);
    return 1;
}

long LaterKeyLine(const char *path, const char *key, const char *text, long after) {
    FILE *file = fopen(path, "rb");
    if (!file) return 0;
    const char *keyBegin = key, *keyEnd = key + strlen(key);
    const char *wanted = text, *wantedEnd = text + strlen(text);
    Trim(&keyBegin, &keyEnd);
    Trim(&wanted, &wantedEnd);
    char line[LineCapacity];
    long length, number = 0, found = 0;
    while (!found && (length = NextLine(file, line)) >= 0) {
        const char *value, *valueEnd;
        if (++number > after && HoldsKey(line, length, keyBegin, keyEnd, &value, &valueEnd) &&
            (valueEnd - value != wantedEnd - wanted ||
             memcmp(value, wanted, (size_t)(valueEnd - value)) != 0))
            found = number;
    }
    fclose(file);
    return found;
}

/* The folder that holds `path`, into `folder`. */
static void ParentFolder(const char *path, char *folder, size_t size) {
    const char *slash = strrchr(path, '/');
#ifdef _WIN32
    const char *backslash = strrchr(path, '\\');
    if (backslash && (!slash || backslash > slash)) slash = backslash;
#endif
    if (!slash) {
        snprintf(folder, size, ".");
        return;
    }
    /* For "/demo.ini" the slash itself is kept, giving "/" and not an empty folder; "a/demo.ini"
       gives "a". */
    size_t length = slash == path ? 1 : (size_t)(slash - path);
    snprintf(folder, size, "%.*s", (int)length, path);
}

void DescribePath(const char *path, int forWriting, char *reason, size_t size) {
    struct stat status;
    reason[0] = '\0';
    if (stat(path, &status) != 0) {
        int error = errno;
        if (error != ENOENT || !forWriting) {
            snprintf(reason, size, "%s", strerror(error));
            return;
        }
        /* A writer creates a missing file: the folder must be there and writable. */
        char folder[4096];
        ParentFolder(path, folder, sizeof folder);
        /* The test stops at the first call that fails, so errno belongs to that call. The return
           below matters because `status` may now describe the folder, not the file. */
        if (stat(folder, &status) != 0 || access(folder, W_OK) != 0)
            snprintf(reason, size, "the folder %s: %s", folder, strerror(errno));
        return;
    }
    if (S_ISDIR(status.st_mode))
        snprintf(reason, size, "it is a folder");
    else if (!S_ISREG(status.st_mode))
        snprintf(reason, size, "it is not a regular file");
    else if (access(path, forWriting ? W_OK : R_OK) != 0)
        snprintf(reason, size, "%s", strerror(errno));
}

const char *UnreadableSetting(const char *key, const char *text) {
    static const char Breaks[] = "\r\n\x1a";
    if (strpbrk(key, Breaks) || strpbrk(text, Breaks))
        return "a key or value may not hold CR, LF or the byte 0x1A";
    /* Only the key is tested, as a line splits at its first "=" and the value may hold more. */
    if (strchr(key, '=')) return "a key may not hold '='";
    return NULL;
}

void DescribeItemRefusal(const char *path, const char *key, const char *text, char *reason,
                         size_t size) {
    const char *keyBegin = key, *keyEnd = key + strlen(key);
    const char *unreadable = UnreadableSetting(key, text);
    Trim(&keyBegin, &keyEnd);
    KeyLine line;
    long later;
    reason[0] = '\0';
    /* The first reason that applies wins. The length test takes key and text untrimmed and adds 2:
       lengths 5 and 1016 make 1023 and pass, 5 and 1017 are too long. */
    if (unreadable)
        snprintf(reason, size, "%s", unreadable);
    else if (keyBegin < keyEnd && *keyBegin == '[')
        snprintf(reason, size, "a key may not start with '['");
    else if (strlen(key) + strlen(text) + 2 > LineCapacity - 1)
        snprintf(reason, size, "the line would be longer than %d characters", LineCapacity - 1);
    else if (FindKeyLine(path, key, &line) && line.number > 0 && !line.inSystemSetup) {
        if (line.section[0])
            snprintf(reason, size,
                     "line %ld, in section [%s], already holds the key, and the readers "
                     "would read that line instead",
                     line.number, line.section);
        else
            snprintf(reason, size,
                     "line %ld, before any section header, already holds the key, and the "
                     "readers would read that line instead",
                     line.number);
    } else if (line.number > 0 && (later = LaterKeyLine(path, key, text, line.number)) > 0) {
        snprintf(reason, size,
                 "line %ld holds the key too, with another value, and a batch read that "
                 "passes line %ld would read that one",
                 later, line.number);
    }
}
