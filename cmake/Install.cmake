# Installs the library as a package: the shared object with its SONAME links
# (the DLL and import library on Windows), the public header, a CMake package
# exporting Tessamere::Tessamere, and a pkg-config file. The same package is
# exported from the build tree, at the same place under it as under the
# prefix, so that a consumer finds the library built here with
# -DCMAKE_PREFIX_PATH=<build folder>.
include(CMakePackageConfigHelpers)

set(TESSAMERE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tessamere)
set(TESSAMERE_BUILD_CMAKE_DIR ${PROJECT_BINARY_DIR}/${TESSAMERE_CMAKE_DIR})

install(TARGETS Tessamere EXPORT TessamereTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/tessamere.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The module-definition file of the Windows build, for hosts that make their
# own import library from it.
if(WIN32 AND TESSAMERE_DEF_FILE)
    install(FILES ${TESSAMERE_DEF_FILE} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

install(EXPORT TessamereTargets
    NAMESPACE Tessamere::
    FILE TessamereTargets.cmake
    DESTINATION ${TESSAMERE_CMAKE_DIR})
export(EXPORT TessamereTargets
    NAMESPACE Tessamere::
    FILE ${TESSAMERE_BUILD_CMAKE_DIR}/TessamereTargets.cmake)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TessamereConfig.cmake.in
    ${TESSAMERE_BUILD_CMAKE_DIR}/TessamereConfig.cmake
    INSTALL_DESTINATION ${TESSAMERE_CMAKE_DIR})
write_basic_package_version_file(${TESSAMERE_BUILD_CMAKE_DIR}/TessamereConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${TESSAMERE_BUILD_CMAKE_DIR}/TessamereConfig.cmake
              ${TESSAMERE_BUILD_CMAKE_DIR}/TessamereConfigVersion.cmake
    DESTINATION ${TESSAMERE_CMAKE_DIR})

# The .pc file finds the prefix from its own place, so the installed tree may
# be moved and `cmake --install --prefix` needs no reconfigure.
file(RELATIVE_PATH TESSAMERE_PC_TO_PREFIX
     /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/tessamere.pc.in
    ${PROJECT_BINARY_DIR}/tessamere.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tessamere.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
