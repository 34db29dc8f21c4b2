// Every Windows call of the library (file access, the writers' lock, the
// temporary names, the search for what killed writers left, and the system's
// profile-string writer), reached through one table of named entries, so that
// a test can make any one of them fail: each entry is named after its call,
// swapped by assigning it and restored from kSystemWin32Calls.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace tessamere {

// name (the entry's type is the call's own)
#define TESSAMERE_WIN32_CALLS(X)                                                                   \
    X(CreateFileA)                                                                                 \
    X(ReadFile)                                                                                    \
    X(WriteFile)                                                                                   \
    X(FlushFileBuffers)                                                                            \
    X(SetFilePointer)                                                                              \
    X(SetEndOfFile)                                                                                \
    X(GetFileType)                                                                                 \
    X(GetFileInformationByHandle)                                                                  \
    X(SetFileInformationByHandle)                                                                  \
    X(GetFinalPathNameByHandleA)                                                                   \
    X(AreFileApisANSI)                                                                             \
    X(MultiByteToWideChar)                                                                         \
    X(DeleteFileA)                                                                                 \
    X(CloseHandle)                                                                                 \
    X(GetFullPathNameA)                                                                            \
    X(GetLongPathNameA)                                                                            \
    X(GetTempPathA)                                                                                \
    X(CreateMutexA)                                                                                \
    X(WaitForSingleObject)                                                                         \
    X(ReleaseMutex)                                                                                \
    X(WritePrivateProfileStringA)                                                                  \
    X(LCMapStringA)                                                                                \
    X(GetCurrentProcessId)                                                                         \
    X(GetTickCount)                                                                                \
    X(FindFirstFileA)                                                                              \
    X(FindNextFileA)                                                                               \
    X(FindClose)                                                                                   \
    X(OpenProcess)

#define TESSAMERE_WIN32_CALL_MEMBER(name) decltype(&::name) name;
struct Win32Calls {
    TESSAMERE_WIN32_CALLS(TESSAMERE_WIN32_CALL_MEMBER)
};
#undef TESSAMERE_WIN32_CALL_MEMBER

// The system's own calls.
extern const Win32Calls kSystemWin32Calls;

// The table in use; tests may swap entries and must put them back.
extern Win32Calls gWin32;

} // namespace tessamere
