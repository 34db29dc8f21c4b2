// Every Windows call of the library (file access, the writers' lock, the
// temporary names, the search for what killed writers left, and the system's
// profile-string writer), reached through
// one table so that a test can make any one of them fail: each entry is named
// after its call, swapped by assigning it and restored from kSystemWin32Calls.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace tessamere {

struct Win32Calls {
    decltype(&::CreateFileA) CreateFileA;
    decltype(&::ReadFile) ReadFile;
    decltype(&::WriteFile) WriteFile;
    decltype(&::FlushFileBuffers) FlushFileBuffers;
    decltype(&::SetFilePointer) SetFilePointer;
    decltype(&::SetEndOfFile) SetEndOfFile;
    decltype(&::GetFileType) GetFileType;
    decltype(&::GetFileInformationByHandle) GetFileInformationByHandle;
    decltype(&::SetFileInformationByHandle) SetFileInformationByHandle;
    decltype(&::GetFinalPathNameByHandleA) GetFinalPathNameByHandleA;
    decltype(&::AreFileApisANSI) AreFileApisANSI;
    decltype(&::MultiByteToWideChar) MultiByteToWideChar;
    decltype(&::DeleteFileA) DeleteFileA;
    decltype(&::CloseHandle) CloseHandle;
    decltype(&::GetFullPathNameA) GetFullPathNameA;
    decltype(&::GetLongPathNameA) GetLongPathNameA;
    decltype(&::GetTempPathA) GetTempPathA;
    decltype(&::CreateMutexA) CreateMutexA;
    decltype(&::WaitForSingleObject) WaitForSingleObject;
    decltype(&::ReleaseMutex) ReleaseMutex;
    decltype(&::WritePrivateProfileStringA) WritePrivateProfileStringA;
    decltype(&::LCMapStringA) LCMapStringA;
    decltype(&::GetCurrentProcessId) GetCurrentProcessId;
    decltype(&::GetTickCount) GetTickCount;
    decltype(&::FindFirstFileA) FindFirstFileA;
    decltype(&::FindNextFileA) FindNextFileA;
    decltype(&::FindClose) FindClose;
    decltype(&::OpenProcess) OpenProcess;
};

// The system's own calls.
extern const Win32Calls kSystemWin32Calls;

// The table in use; tests may swap entries and must put them back.
extern Win32Calls gWin32;

} // namespace tessamere
