/* A Windows host that loads Tessamere.dll at run time: LoadLibraryA, then
 * GetProcAddress for each function by its undecorated name. The functions use
 * the C calling convention (TESSAMERE_CALL: __cdecl on 32-bit, the one
 * convention of 64-bit Windows), so the pointer types carry it. No import
 * library is linked; the DLL is found beside the program first.
 *
 *   i686-w64-mingw32-gcc -std=c99 -I include examples/hosts/windows_host.c -o windows_host.exe
 *   x86_64-w64-mingw32-gcc -std=c99 -I include examples/hosts/windows_host.c -o windows_host.exe
 *
 *   windows_host.exe [FILE [DLL]]  (default example.ini and Tessamere.dll)
 */
#include "result_text.h"
#include "tessamere.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>

typedef IniResult(TESSAMERE_CALL *WriteListFn)(const char *, const IniItem *, int32_t);
typedef IniResult(TESSAMERE_CALL *ReadItemFn)(const char *, const char *, void *, IniValueType);

/* Looks `name` up into the function pointer at `slot`; returns 0 when the DLL lacks it. */
static int Bind(HMODULE dll, const char *name, void *slot) {
    FARPROC symbol = GetProcAddress(dll, name);
    if (!symbol) {
        fprintf(stderr, "windows_host: the DLL has no %s (error %lu)\n", name,
                (unsigned long)GetLastError());
        return 0;
    }
    memcpy(slot, &symbol, sizeof symbol);
    return 1;
}

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : "example.ini";
    const char *library = argc > 2 ? argv[2] : "Tessamere.dll";
    HMODULE dll = LoadLibraryA(library);
    if (!dll) {
        fprintf(stderr, "windows_host: cannot load %s (error %lu)\n", library,
                (unsigned long)GetLastError());
        return 1;
    }
    WriteListFn writeAll;
    ReadItemFn readItem;
    if (!Bind(dll, "WriteIniData", &writeAll) || !Bind(dll, "ReadIniItemData", &readItem)) {
        FreeLibrary(dll);
        return 1;
    }

    int32_t speed = 42, read = 0;
    IniItem items[] = {{"Speed", &speed, IniInt}};
    IniResult result = writeAll(path, items, 1);                          /* echoes 42 */
    if (result == IniOk) result = readItem(path, "speed", &read, IniInt); /* echoes 42 */
    if (result != IniOk) fprintf(stderr, "windows_host: %s: %s\n", path, ResultText(result));
    FreeLibrary(dll);
    return result == IniOk && read == 42 ? 0 : 1;
}
