# What the mingw-w64 cross-builds for Windows share; a toolchain file sets
# TESSAMERE_MINGW (the compilers' prefix) and CMAKE_SYSTEM_PROCESSOR first.
# The built programs run under Wine, so CTest can run them on the build machine.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${TESSAMERE_MINGW}-gcc)
set(CMAKE_CXX_COMPILER ${TESSAMERE_MINGW}-g++)
set(CMAKE_RC_COMPILER ${TESSAMERE_MINGW}-windres)
set(CMAKE_OBJDUMP ${TESSAMERE_MINGW}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${TESSAMERE_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TESSAMERE_WINE wine)
if(TESSAMERE_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSAMERE_WINE})
endif()
