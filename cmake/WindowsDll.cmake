# The Windows DLL (32-bit or 64-bit): exactly the four functions under their
# undecorated names with fixed ordinals, and the C++ runtime linked in, so
# that the DLL needs nothing but the system's own DLLs. A release build ships
# stripped, without symbols or debug sections.
if(NOT WIN32)
    return()
endif()
set(TESSAMERE_DEF_FILE ${PROJECT_SOURCE_DIR}/cmake/Tessamere.def)
target_sources(Tessamere PRIVATE ${TESSAMERE_DEF_FILE})
set_target_properties(Tessamere PROPERTIES PREFIX "")
target_link_options(Tessamere PRIVATE -static -static-libgcc -static-libstdc++
    "LINKER:--exclude-all-symbols" $<$<CONFIG:Release,MinSizeRel>:LINKER:--strip-all>)
