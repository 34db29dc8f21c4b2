# The version is written once, in the public header, where C hosts test it;
# the project, and through it the SOVERSION, the package version file and the
# .pc file, take it from there. Included before project().
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../include/tessamere.h tessamere_version_lines
     REGEX "^#define TESSAMERE_VERSION_(MAJOR|MINOR|PATCH) [0-9]+$")
set(TESSAMERE_VERSION "")
foreach(part MAJOR MINOR PATCH)
    if(NOT tessamere_version_lines MATCHES "TESSAMERE_VERSION_${part} ([0-9]+)")
        message(FATAL_ERROR "include/tessamere.h lacks TESSAMERE_VERSION_${part}")
    endif()
    string(APPEND TESSAMERE_VERSION ".${CMAKE_MATCH_1}")
endforeach()
string(SUBSTRING ${TESSAMERE_VERSION} 1 -1 TESSAMERE_VERSION)
