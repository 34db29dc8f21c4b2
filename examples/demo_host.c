/* A small host: loads the library by path, writes a settings file, reads one
 * setting back, then reads a list of settings in one pass. */
#include "tessamere.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

typedef IniResult (*ReadItemFn)(const char *, const char *, void *, IniValueType);
typedef IniResult (*ListFn)(const char *, const IniItem *, int32_t);

/* Looks `name` up into the function pointer at `slot` (POSIX guarantees that a
 * data pointer from dlsym converts to a function pointer). */
static int Bind(void *handle, const char *name, void *slot) {
    void *symbol = dlsym(handle, name);
    memcpy(slot, &symbol, sizeof symbol);
    return symbol != NULL;
}

int main(int argc, char **argv) {
    const char *library = argc > 1 ? argv[1] : "./libTessamere.so";
    const char *path = argc > 2 ? argv[2] : "demo.ini";
    void *handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        fprintf(stderr, "demo_host: cannot load %s: %s\n", library, dlerror());
        return 2;
    }
    ReadItemFn readItem;
    ListFn readList, writeList;
    if (!Bind(handle, "ReadIniItemData", &readItem) || !Bind(handle, "ReadIniData", &readList) ||
        !Bind(handle, "WriteIniData", &writeList)) {
        fprintf(stderr, "demo_host: %s lacks an export\n", library);
        return 2;
    }

    int32_t speed = 42;
    char name[] = "abc";
    unsigned char fast = 1;
    IniItem settings[] = {
        {"Speed", &speed, IniInt}, {"Name", name, IniString}, {"Fast", &fast, IniBool}};
    printf("WriteIniData(%s) echoes:\n", path);
    IniResult result = writeList(path, settings, 3);
    printf("-> result %d\n\n", (int)result);

    char text[IniLineCapacity] = "";
    printf("ReadIniItemData(Name) echoes:\n");
    result = readItem(path, "Name", text, IniString);
    printf("-> result %d, stored \"%s\"\n\n", (int)result, text);

    int32_t readSpeed = 0;
    unsigned char readFast = 0;
    char readName[IniLineCapacity] = "";
    int32_t retries = -1;
    IniItem wanted[] = {{"Name", readName, IniString},
                        {"Speed", &readSpeed, IniInt},
                        {"Retries", &retries, IniInt},
                        {"fast", &readFast, IniBool}};
    printf("ReadIniData(Name, Speed, Retries, fast) echoes:\n");
    result = readList(path, wanted, 4);
    printf("-> result %d, stored Name=\"%s\" Speed=%d Retries=%d fast=%d\n", (int)result, readName,
           (int)readSpeed, (int)retries, readFast);

    dlclose(handle);
    return 0;
}
