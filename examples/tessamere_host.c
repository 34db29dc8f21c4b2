/* tessamere-host: loads the library by path and runs one of its four functions
 * per invocation, so a settings file can be read and written from a shell.
 * The library's echo goes to standard output; the exit status is the result. */
#include "tessamere.h"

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
enum { ExitBadCommandLine = 2, ExitCannotLoad = 5 };

static const char Usage[] =
    "usage: tessamere-host [--library PATH] COMMAND FILE ARGUMENTS...\n"
    "\n"
    "  read FILE KEY TYPE                 read one setting (ReadIniItemData)\n"
    "  read-list FILE KEY:TYPE...         read a list of settings (ReadIniData)\n"
    "  write FILE KEY TYPE VALUE          write one setting (WriteIniItemData)\n"
    "  write-file FILE KEY:TYPE=VALUE...  replace the file by these settings (WriteIniData)\n"
    "\n"
    "TYPE is bool, int or string; a bool VALUE is true, false, 1 or 0.\n"
    "PATH is the library to load; by default " DEFAULT_LIBRARY " from the system's search.\n"
    "The library's echo goes to standard output. The exit status is the result:\n"
    "0 IniOk, 1 IniWriteFailed, 3 IniBadArgument, 4 IniOpenFailed; and 2 for a bad\n"
    "command line, 5 for a library that cannot be loaded.\n";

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
typedef void *Handle;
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
        fprintf(stderr, "tessamere-host: cannot load %s: %s\n", path, LoadError());
        return 0;
    }
    if (!Bind(handle, "ReadIniItemData", &library->readItem) ||
        !Bind(handle, "WriteIniItemData", &library->writeItem) ||
        !Bind(handle, "ReadIniData", &library->readList) ||
        !Bind(handle, "WriteIniData", &library->writeList)) {
        fprintf(stderr, "tessamere-host: %s lacks one of the four functions\n", path);
        return 0;
    }
    return 1;
}

/* Says what is wrong with the command line; returns 0 for the parsers. */
static int BadArgument(const char *what, const char *text) {
    fprintf(stderr, "tessamere-host: %s: '%s' (see --help)\n", what, text);
    return 0;
}

static int ParseType(const char *text, IniValueType *type) {
    static const char *const names[] = {"bool", "int", "string"};
    for (int code = IniBool; code <= IniString; ++code) {
        if (strcmp(text, names[code]) == 0) {
            *type = code;
            return 1;
        }
    }
    return BadArgument("TYPE is not bool, int or string", text);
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
        int isTrue = strcmp(text, "true") == 0 || strcmp(text, "1") == 0;
        if (!isTrue && strcmp(text, "false") != 0 && strcmp(text, "0") != 0)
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
    if (!colon) {
        if (equals) *equals = '=';
        return BadArgument(form, text);
    }
    *colon = '\0';
    item->key = text;
    item->value = storage;
    return ParseType(colon + 1, &item->type) && (!equals || ParseValue(equals + 1, item, storage));
}

typedef enum Command { ReadOne, WriteOne, ReadList, WriteList } Command;

/* One invocation: the command, the settings file and the records it passes. */
typedef struct Call {
    Command command;
    const char *path;
    int32_t count;
    IniItem *items;
    Storage *storage;
} Call;

static int ParseCommand(const char *text, Command *command) {
    static const char *const names[] = {"read", "write", "read-list", "write-file"};
    for (int code = ReadOne; code <= WriteList; ++code) {
        if (strcmp(text, names[code]) == 0) {
            *command = (Command)code;
            return 1;
        }
    }
    return BadArgument("unknown COMMAND", text);
}

/* Fills `call` from the command, the file and the command's `count` arguments;
 * the records live in storage the caller frees. */
static int ParseCall(char **args, int count, Call *call) {
    if (!ParseCommand(args[0], &call->command)) return 0;
    call->path = args[1];
    args += 2;
    count -= 2;
    int single = call->command == ReadOne || call->command == WriteOne;
    if (single && count != (call->command == ReadOne ? 2 : 3))
        return BadArgument(call->command == ReadOne ? "read takes FILE KEY TYPE"
                                                    : "write takes FILE KEY TYPE VALUE",
                           args[-2]);
    if (!single && count == 0) return BadArgument("no settings given", args[-2]);
    call->count = single ? 1 : count;
    call->items = calloc((size_t)call->count, sizeof *call->items);
    call->storage = calloc((size_t)call->count, sizeof *call->storage);
    if (!call->items || !call->storage) {
        fprintf(stderr, "tessamere-host: out of memory\n");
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

/* Makes the call; a result other than IniOk is named on standard error. */
static IniResult Run(const Library *library, const Call *call) {
    static const char *const functions[] = {"ReadIniItemData", "WriteIniItemData", "ReadIniData",
                                            "WriteIniData"};
    static const char *const results[] = {"IniOk", "IniWriteFailed", "?", "IniBadArgument",
                                          "IniOpenFailed"};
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
    if (result != IniOk) {
        const char *name = result > 0 && result <= IniOpenFailed ? results[result] : "?";
        fprintf(stderr, "tessamere-host: %s: %s (%d)\n", functions[call->command], name,
                (int)result);
    }
    return result;
}

int main(int argc, char **argv) {
    int next = 1;
    const char *library = DEFAULT_LIBRARY;
    if (next < argc && strcmp(argv[next], "--help") == 0) {
        fputs(Usage, stdout);
        return 0;
    }
    if (next < argc && strcmp(argv[next], "--library") == 0) {
        if (next + 1 == argc) {
            fputs("tessamere-host: --library takes a PATH (see --help)\n", stderr);
            return ExitBadCommandLine;
        }
        library = argv[next + 1];
        next += 2;
    }
    if (argc - next < 2) {
        fputs(Usage, stderr);
        return ExitBadCommandLine;
    }
    Call call = {ReadOne, NULL, 0, NULL, NULL};
    Library functions;
    int status = ExitBadCommandLine;
    if (ParseCall(argv + next, argc - next, &call))
        status = Load(library, &functions) ? (int)Run(&functions, &call) : ExitCannotLoad;
    free(call.items);
    free(call.storage);
    return status;
}
