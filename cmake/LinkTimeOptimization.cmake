# The release library optimized across its files (GCC, outside Windows): each
# reader's call tree is then inlined into its export, so that every system
# call returns into the export's own code. The objects keep their machine code
# too, so the unit tests link them as plain objects. Not for the DLLs: the
# 64-bit mingw-w64 linker warns on the sections of such objects.
include(CheckIPOSupported)
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR WIN32)
    return()
endif()
check_ipo_supported(RESULT tessamere_ipo OUTPUT tessamere_ipo_output LANGUAGES CXX)
if(NOT tessamere_ipo)
    message(STATUS "Tessamere: no link-time optimization (${tessamere_ipo_output})")
    return()
endif()
set_target_properties(tessamere_objects Tessamere PROPERTIES
    INTERPROCEDURAL_OPTIMIZATION_RELEASE ON)
target_compile_options(tessamere_objects PRIVATE $<$<CONFIG:Release>:-ffat-lto-objects>)
