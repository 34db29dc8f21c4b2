#include "os_calls_win32.h"

namespace tessamere {

const Win32Calls kSystemWin32Calls = {
    ::CreateFileA,
    ::ReadFile,
    ::WriteFile,
    ::FlushFileBuffers,
    ::SetFilePointer,
    ::SetEndOfFile,
    ::GetFileType,
    ::GetFileInformationByHandle,
    ::SetFileInformationByHandle,
    ::GetFinalPathNameByHandleA,
    ::AreFileApisANSI,
    ::MultiByteToWideChar,
    ::DeleteFileA,
    ::CloseHandle,
    ::GetFullPathNameA,
    ::GetLongPathNameA,
    ::GetTempPathA,
    ::CreateMutexA,
    ::WaitForSingleObject,
    ::ReleaseMutex,
    ::WritePrivateProfileStringA,
    ::LCMapStringA,
    ::GetCurrentProcessId,
    ::GetTickCount,
    ::FindFirstFileA,
    ::FindNextFileA,
    ::FindClose,
    ::OpenProcess,
};

Win32Calls gWin32 = kSystemWin32Calls;

} // namespace tessamere
