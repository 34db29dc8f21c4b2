# Checks the built DLL's headers: a 32-bit or 64-bit image as BITS says, with
# no debug sections when STRIPPED is set, that imports from system DLLs only
# (the C++ runtime is linked in), the profile-string writer among them, and
# exports the four functions, by these names and these ordinals, and nothing
# else.
# Run as: cmake -DLIBRARY=<dll> -DOBJDUMP=<objdump> -DBITS=<32|64> -DSTRIPPED=<ON|OFF>
#               -P check_dll.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p -h ${LIBRARY} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${OBJDUMP} -p -h ${LIBRARY} failed")
endif()

if(BITS EQUAL 64)
    set(format "pei-x86-64")
    set(magic "020b")
else()
    set(format "pei-i386")
    set(magic "010b")
endif()
if(NOT headers MATCHES "file format ${format}" OR NOT headers MATCHES "Magic[ \t]+${magic}")
    message(FATAL_ERROR "${LIBRARY} is not a ${BITS}-bit (${format}) image")
endif()

if(STRIPPED AND headers MATCHES "[ \t](\\.debug_[a-z_]+)")
    message(FATAL_ERROR "${LIBRARY} ships debug sections (${CMAKE_MATCH_1})")
endif()

set(system_dlls KERNEL32.dll msvcrt.dll)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
if(NOT imports)
    message(FATAL_ERROR "no import list found in ${LIBRARY}")
endif()
foreach(import IN LISTS imports)
    string(REPLACE "DLL Name: " "" dll "${import}")
    if(NOT dll IN_LIST system_dlls)
        message(FATAL_ERROR "${LIBRARY} imports ${dll}, which is not one of: ${system_dlls}")
    endif()
endforeach()

# The single-item write goes to the system's own profile-string writer.
if(NOT headers MATCHES "[ \t]WritePrivateProfileStringA\n")
    message(FATAL_ERROR "${LIBRARY} does not import WritePrivateProfileStringA")
endif()

if(NOT headers MATCHES "Ordinal Base[ \t]+1\n")
    message(FATAL_ERROR "the export ordinals do not start at 1")
endif()
# The name table lists each name with its ordinal less the base.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)*" table "${headers}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${table}")
set(exports "")
foreach(entry IN LISTS entries)
    string(REGEX REPLACE "\\[ *([0-9]+)\\] (.+)" "\\2@\\1" named "${entry}")
    list(APPEND exports "${named}")
endforeach()
set(expected ReadIniData@0 ReadIniItemData@1 WriteIniData@2 WriteIniItemData@3)
if(NOT exports STREQUAL expected)
    message(FATAL_ERROR "exports (name@ordinal-1): ${exports}\nexpected: ${expected}")
endif()
