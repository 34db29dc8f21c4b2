/* tessamere: runs one of the library's four functions per invocation, so that
 * a settings file can be read and written from a shell. The library's echo
 * goes to standard output, the tool's own messages to standard error, and the
 * exit status is the result. */
#define _POSIX_C_SOURCE 200809L
#include "tessamere.h"
#include "failure_reason.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#define DEFAULT_LIBRARY "Tessamere.dll"
#else
#include <dlfcn.h>
#define DEFAULT_LIBRARY "libTessamere.so.1"
#endif

/* Exit statuses of the tool itself; the library's results are 0, 1, 3 and 4. */
enum { ExitBadCommandLine = 2, ExitCannotLoad = 5, ExitNotFound = 6 };

static const char Usage[] =
    "usage: tessamere [--library PATH] COMMAND FILE ARGUMENTS...\n"
    "\n"
    "  read FILE KEY TYPE                 read one setting (ReadIniItemData)\n"
    "  read-list FILE KEY:TYPE...         read a list of settings in one pass (ReadIniData)\n"
    "  write FILE KEY TYPE VALUE          write one setting (WriteIniItemData)\n"
    "  write-file FILE KEY:TYPE=VALUE...  replace the file by these settings (WriteIniData)\n"
    "\n"
    "  -h, --help      show this help\n"
    "  --library PATH  the library to load; by default " DEFAULT_LIBRARY " beside the tool,\n"
    "                  in its ../lib, else from the system's search\n"
    "  --              end of options: what follows is taken as it stands\n"
    "\n"
    "TYPE is bool, int or string and a bool VALUE true, false, 1 or 0, in any case.\n"
    "The library's echo goes to standard output, the tool's messages to standard\n"
    "error. Exit status: the result, 0 IniOk, 1 IniWriteFailed, 3 IniBadArgument,\n"
    "4 IniOpenFailed; 2 for a bad command line, 5 for a library that cannot be loaded,\n"
    "6 when read or read-list found no line for a key.\n"
    "See tessamere(1).\n";

typedef struct Library {
    IniResult(TESSAMERE_CALL *readItem)(const char *, const char *, void *, IniValueType);
    IniResult(TESSAMERE_CALL *writeItem)(const char *, const char *, const void *, IniValueType);
    IniResult(TESSAMERE_CALL *readList)(const char *, const IniItem *, int32_t);
    IniResult(TESSAMERE_CALL *writeList)(const char *, const IniItem *, int32_t);
} Library;

/* Storage for one setting's value, of any of the three types. */
typedef union Storage {
    unsigned char flag;
    int32_t number;
    char text[IniLineCapacity];
} Storage;

/* Looks `name` up into the function pointer at `slot`; the symbol's address
 * is copied, as the platforms' loaders hand out an untyped pointer. */
#ifdef _WIN32
typedef HMODULE Handle;
static Handle Open(const char *path) {
    return LoadLibraryA(path);
}
static int Bind(Handle handle, const char *name, void *slot) {
    FARPROC symbol = GetProcAddress(handle, name);
    memcpy(slot, &symbol, sizeof symbol);
    return symbol != NULL;
}
static const char *LoadError(void) {
    static char text[32];
    snprintf(text, sizeof text, "error %lu", (unsigned long)GetLastError());
    return text;
}
#else
#include <unistd.h>
typedef void *Handle;
/* The library beside the tool, else in the library folder beside the tool's
 * folder, else the bare name for the system's search. The tool's run-time path
 * names the same folders, but a sanitizer's dlopen hides whose path it is. */
static const char *DefaultLibrary(char *path, size_t size) {
    static const char *const folders[] = {"", "../" TESSAMERE_TOOL_LIBDIR "/"};
    ssize_t length = readlink("/proc/self/exe", path, size - 1);
    char *slash = NULL;
    if (length > 0) {
        path[length] = '\0';
        slash = strrchr(path, '/');
    }
    for (size_t i = 0; slash && i < sizeof folders / sizeof *folders; ++i) {
        size_t folder = (size_t)(slash + 1 - path);
        if ((size_t)snprintf(slash + 1, size - folder, "%s" DEFAULT_LIBRARY, folders[i]) <
                size - folder &&
            access(path, F_OK) == 0)
            return path;
    }
    return DEFAULT_LIBRARY;
}
static Handle Open(const char *path) {
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}
static int Bind(Handle handle, const char *name, void *slot) {
    void *symbol = dlsym(handle, name);
    memcpy(slot, &symbol, sizeof symbol);
    return symbol != NULL;
}
static const char *LoadError(void) {
    return dlerror();
}
#endif

static int Load(const char *path, Library *library) {
    Handle handle = Open(path);
    if (!handle) {
        fprintf(stderr, "tessamere: cannot load %s: %s\n", path, LoadError());
        return 0;
    }
    if (!Bind(handle, "ReadIniItemData", &library->readItem) ||
        !Bind(handle, "WriteIniItemData", &library->writeItem) ||
        !Bind(handle, "ReadIniData", &library->readList) ||
        !Bind(handle, "WriteIniData", &library->writeList)) {
        fprintf(stderr, "tessamere: %s lacks one of the four functions\n", path);
        return 0;
    }
    return 1;
}

/* Says what is wrong with the command line; returns 0 for the parsers. */
static int BadArgument(const char *what, const char *text) {
    fprintf(stderr, "tessamere: %s: '%s' (see --help)\n", what, text);
    return 0;
}

/* A settings file's path as messages show it: an empty one quoted. */
static const char *Shown(const char *path) {
    return path[0] ? path : "''";
}

/* ASCII letters compared without case. */
static int SameWord(const char *a, const char *b) {
    for (;; ++a, ++b) {
        int x = (unsigned char)*a, y = (unsigned char)*b;
        if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
        if (x != y) return 0;
        if (x == '\0') return 1;
    }
}

/* The type code that `text` names in any case, or -1. */
static int TypeCode(const char *text, size_t length) {
    static const char *const names[] = {"bool", "int", "string"};
    for (int code = IniBool; code <= IniString; ++code) {
        if (strlen(names[code]) == length) {
            char name[sizeof "string"];
            memcpy(name, text, length);
            name[length] = '\0';
            if (SameWord(name, names[code])) return code;
        }
    }
    return -1;
}

static int ParseType(const char *text, IniValueType *type) {
    int code = TypeCode(text, strlen(text));
    if (code < 0) return BadArgument("TYPE is not bool, int or string", text);
    *type = code;
    return 1;
}

/* Points `item->value` at the value `text` names for `item->type`: a string is
 * used as it stands, a bool or int is converted into `storage`. */
static int ParseValue(const char *text, IniItem *item, Storage *storage) {
    if (item->type == IniString) {
        /* The writers only read through `value`. */
        memcpy(&item->value, &text, sizeof text);
        return 1;
    }
    if (item->type == IniBool) {
        int isTrue = SameWord(text, "true") || strcmp(text, "1") == 0;
        if (!isTrue && !SameWord(text, "false") && strcmp(text, "0") != 0)
            return BadArgument("a bool VALUE is true, false, 1 or 0", text);
        storage->flag = (unsigned char)isTrue;
        return 1;
    }
    char *end;
    errno = 0;
    long number = strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || errno == ERANGE || number < INT32_MIN ||
        number > INT32_MAX)
        return BadArgument("an int VALUE is a 32-bit decimal number", text);
    storage->number = (int32_t)number;
    return 1;
}

/* Whether `text` holds ":TYPE=" for a TYPE name in any case. */
static int HoldsTypeAndValue(const char *text) {
    for (const char *colon = strchr(text, ':'); colon; colon = strchr(colon + 1, ':')) {
        const char *equals = strchr(colon + 1, '=');
        if (equals && TypeCode(colon + 1, (size_t)(equals - colon - 1)) >= 0) return 1;
    }
    return 0;
}

/* Refuses a record of write-file that the readers could not read back from
 * its line, as the single-item writer refuses it; the whole-file writer would
 * store a line feed as a line end, and an "=" in the key as the line's split. */
static int CheckReadable(const IniItem *item) {
    const char *value = "";
    if (item->type == IniString) memcpy(&value, &item->value, sizeof value);
    const char *unreadable = UnreadableSetting(item->key, value);
    return unreadable ? BadArgument(unreadable, item->key) : 1;
}

/* Splits "KEY:TYPE", or "KEY:TYPE=VALUE" when `withValue`, into `item`. The
 * value follows the first "=", as a key holds none, and the type the last ":"
 * before it, so a key may hold a ":". */
static int ParsePair(char *text, IniItem *item, Storage *storage, int withValue) {
    const char *form = withValue ? "expected KEY:TYPE=VALUE" : "expected KEY:TYPE";
    char *equals = strchr(text, '=');
    char *colon;
    if (withValue != (equals != NULL)) return BadArgument(form, text);
    if (equals) *equals = '\0';
    colon = strrchr(text, ':');
    /* "a=b:int=1": the "=" stands in the key, as the type follows it. */
    if (equals && (!colon || TypeCode(colon + 1, strlen(colon + 1)) < 0) &&
        HoldsTypeAndValue(equals + 1)) {
        *equals = '=';
        return BadArgument("a key may not hold '='", text);
    }
    if (!colon) {
        if (equals) *equals = '=';
        return BadArgument(form, text);
    }
    *colon = '\0';
    item->key = text;
    item->value = storage;
    return ParseType(colon + 1, &item->type) &&
           (!equals || (ParseValue(equals + 1, item, storage) && CheckReadable(item)));
}

typedef enum Command { ReadOne, WriteOne, ReadList, WriteList } Command;

/* Each command's name, the words of its arguments, and the function it calls. */
static const struct {
    const char *name;
    const char *arguments[4];
    const char *function;
} Commands[] = {
    {"read", {"FILE", "KEY", "TYPE", NULL}, "ReadIniItemData"},
    {"write", {"FILE", "KEY", "TYPE", "VALUE"}, "WriteIniItemData"},
    {"read-list", {"FILE", "KEY:TYPE...", NULL, NULL}, "ReadIniData"},
    {"write-file", {"FILE", "KEY:TYPE=VALUE...", NULL, NULL}, "WriteIniData"},
};

/* One invocation: the command, the settings file and the records it passes. */
typedef struct Call {
    Command command;
    const char *path;
    int32_t count;
    IniItem *items;
    Storage *storage;
} Call;

static int ParseCommand(const char *text, Command *command) {
    for (int code = ReadOne; code <= WriteList; ++code) {
        if (strcmp(text, Commands[code].name) == 0) {
            *command = (Command)code;
            return 1;
        }
    }
    return BadArgument("unknown COMMAND (read, read-list, write or write-file)", text);
}

/* Checks the number of a command's arguments after its name, naming the first
 * one missing or the first one too many. */
static int CheckCount(Command command, char **args, int count) {
    int wanted = 0, list = command == ReadList || command == WriteList;
    while (wanted < 4 && Commands[command].arguments[wanted])
        ++wanted;
    if (count < wanted) {
        fprintf(stderr, "tessamere: %s: %s is missing (%s", Commands[command].name,
                Commands[command].arguments[count], Commands[command].name);
        for (int i = 0; i < wanted; ++i)
            fprintf(stderr, " %s", Commands[command].arguments[i]);
        fputs("; see --help)\n", stderr);
        return 0;
    }
    if (!list && count > wanted) return BadArgument("one argument too many", args[wanted]);
    return 1;
}

/* Fills `call` from the command and its arguments; the records live in
 * storage the caller frees. */
static int ParseCall(char **args, int count, Call *call) {
    if (!ParseCommand(args[0], &call->command) || !CheckCount(call->command, args + 1, count - 1))
        return 0;
    call->path = args[1];
    args += 2;
    count -= 2;
    int single = call->command == ReadOne || call->command == WriteOne;
    call->count = single ? 1 : count;
    call->items = calloc((size_t)call->count, sizeof *call->items);
    call->storage = calloc((size_t)call->count, sizeof *call->storage);
    if (!call->items || !call->storage) {
        fprintf(stderr, "tessamere: out of memory\n");
        return 0;
    }
    if (single) {
        call->items[0].key = args[0];
        call->items[0].value = call->storage;
        return ParseType(args[1], &call->items[0].type) &&
               (call->command == ReadOne || ParseValue(args[2], call->items, call->storage));
    }
    for (int32_t index = 0; index < call->count; ++index) {
        if (!ParsePair(args[index], &call->items[index], &call->storage[index],
                       call->command == WriteList))
            return 0;
    }
    return 1;
}

/* Says on standard error why the call failed, as far as the tool can tell. */
static void ReportFailure(const Call *call, IniResult result) {
    static const char *const results[] = {"IniOk", "IniWriteFailed", "?", "IniBadArgument",
                                          "IniOpenFailed"};
    const char *name = result > 0 && result <= IniOpenFailed ? results[result] : "?";
    int writes = call->command == WriteOne || call->command == WriteList;
    char reason[512] = "";
    if (result == IniOpenFailed || result == IniWriteFailed)
        DescribePath(call->path, writes, reason, sizeof reason);
    if (!reason[0] && call->command == WriteOne && result == IniWriteFailed) {
        char text[32];
        const char *value = text;
        const IniItem *item = call->items;
        if (item->type == IniString)
            memcpy(&value, &item->value, sizeof value);
        else if (item->type == IniBool)
            value = call->storage->flag ? "True" : "False";
        else
            snprintf(text, sizeof text, "%ld", (long)call->storage->number);
        DescribeItemRefusal(call->path, item->key, value, reason, sizeof reason);
    }
    if (!reason[0] && result == IniBadArgument)
        snprintf(reason, sizeof reason, "a line holds at most %d characters", IniLineCapacity - 1);
    if (!reason[0] && result == IniWriteFailed && call->command == WriteList)
        snprintf(reason, sizeof reason,
                 "the text could not be stored in full (a full disk, a quota, an I/O error)");
    fprintf(stderr, "tessamere: %s: %s gave %s (%d)%s%s\n", Shown(call->path),
            Commands[call->command].function, name, (int)result, reason[0] ? ": " : "", reason);
}

/* Says on standard error which keys the file does not hold; returns whether
 * there was one. */
static int ReportNotFound(const Call *call) {
    int any = 0;
    for (int32_t index = 0; index < call->count; ++index) {
        KeyLine line;
        if (FindKeyLine(call->path, call->items[index].key, &line) && line.number == 0) {
            fprintf(stderr, "tessamere: %s: no line holds the key '%s'\n", Shown(call->path),
                    call->items[index].key);
            any = 1;
        }
    }
    return any;
}

/* Makes the call and reports a failure or a key not found on standard error;
 * returns the exit status. */
static int Run(const Library *library, const Call *call) {
    const IniItem *item = call->items;
    IniResult result;
    switch (call->command) {
    case ReadOne:
        result = library->readItem(call->path, item->key, item->value, item->type);
        break;
    case WriteOne:
        result = library->writeItem(call->path, item->key, item->value, item->type);
        break;
    case ReadList:
        result = library->readList(call->path, call->items, call->count);
        break;
    default:
        result = library->writeList(call->path, call->items, call->count);
        break;
    }
    fflush(stdout);
    if (result != IniOk)
        ReportFailure(call, result);
    else if ((call->command == ReadOne || call->command == ReadList) && ReportNotFound(call))
        return ExitNotFound;
    return (int)result;
}

int main(int argc, char **argv) {
    const char *library = NULL;
    char **positional = calloc((size_t)argc + 1, sizeof *positional);
    int count = 0, options = 1, status = ExitBadCommandLine;
    if (!positional) return ExitBadCommandLine;
    /* Options may stand anywhere before "--". */
    for (int arg = 1; arg < argc; ++arg) {
        if (options && strcmp(argv[arg], "--") == 0) {
            options = 0;
        } else if (options && (strcmp(argv[arg], "-h") == 0 || strcmp(argv[arg], "--help") == 0)) {
            fputs(Usage, stdout);
            free(positional);
            return 0;
        } else if (options && strcmp(argv[arg], "--library") == 0) {
            if (arg + 1 == argc) {
                fputs("tessamere: --library: PATH is missing (see --help)\n", stderr);
                free(positional);
                return ExitBadCommandLine;
            }
            library = argv[++arg];
        } else if (options && strncmp(argv[arg], "--library=", 10) == 0) {
            library = argv[arg] + 10;
        } else {
            positional[count++] = argv[arg];
        }
    }
    Call call = {ReadOne, NULL, 0, NULL, NULL};
    Library functions;
#ifdef _WIN32
    /* The system looks beside the program first. */
    if (!library) library = DEFAULT_LIBRARY;
#else
    char own[4096];
    if (!library) library = DefaultLibrary(own, sizeof own);
#endif
    if (count == 0)
        fputs(Usage, stderr);
    else if (ParseCall(positional, count, &call))
        status = Load(library, &functions) ? Run(&functions, &call) : ExitCannotLoad;
    free(call.items);
    free(call.storage);
    free(positional);
    return status;
}
