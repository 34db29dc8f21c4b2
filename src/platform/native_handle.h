// What the platform's file calls name an open file by.
#pragma once

namespace tessamere {

#if defined(_WIN32)
using NativeHandle = void *; // a HANDLE
inline constexpr NativeHandle kNoHandle = nullptr;
#else
using NativeHandle = int; // a file descriptor
inline constexpr NativeHandle kNoHandle = -1;
#endif

} // namespace tessamere
