# What `cmake --install` puts in place, and the packages made of it.
#
# Linux: the three libraries in LIBDIR (the driver finds its two support
# libraries beside itself through a RUNPATH of $ORIGIN), the programs in BINDIR
# (finding the libraries through $ORIGIN/../LIBDIR), the public headers, a
# pkg-config file, a CMake package, man pages and documents.
# Windows: what is deployed at the top of the tree (the driver, the deployment
# note, the licence, the README), the headers in include/orndal, and in try/
# what is only for trying, with which the programs run on their own: the
# programs, a copy of the driver and our stand-ins for the host's TALMEX.dll
# and the module maker's hei32_2.dll, kept out of the top so that copying the
# top into an HMI's folder never replaces the host's own.
include(CMakePackageConfigHelpers)

if(WIN32)
  set(ORNDAL_RUNTIME_DIR try)
  set(ORNDAL_DRIVER_DIR .)
  set(ORNDAL_README_DIR .)
else()
  set(ORNDAL_RUNTIME_DIR ${CMAKE_INSTALL_BINDIR})
  set(ORNDAL_DRIVER_DIR ${CMAKE_INSTALL_BINDIR})
  set(ORNDAL_README_DIR ${CMAKE_INSTALL_DOCDIR})
endif()

set(ORNDAL_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/orndal)

# The driver's SONAME carries its interface version. The support libraries keep
# the plain names that hosts and module makers give their own builds of them.
set_target_properties(orndal32 PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
                                          EXPORT_NAME orndal32)
set_target_properties(talmex PROPERTIES EXPORT_NAME talmex)
set_target_properties(hei32_2 PROPERTIES EXPORT_NAME hei)

if(NOT WIN32)
  file(RELATIVE_PATH ORNDAL_BIN_TO_LIB /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
  set_target_properties(orndal32 talmex hei32_2 PROPERTIES INSTALL_RPATH "$ORIGIN")
  set_target_properties(orndal dl205sim_program PROPERTIES INSTALL_RPATH "$ORIGIN/${ORNDAL_BIN_TO_LIB}")
endif()

# Windows hosts load the DLLs at run time: their import libraries stay out.
install(TARGETS orndal32
        EXPORT orndalTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${ORNDAL_DRIVER_DIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} EXCLUDE_FROM_ALL)
install(TARGETS talmex hei32_2 vpi_headers hei32_headers talmex_headers
        EXPORT orndalTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${ORNDAL_RUNTIME_DIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} EXCLUDE_FROM_ALL)
install(TARGETS orndal dl205sim_program RUNTIME DESTINATION ${ORNDAL_RUNTIME_DIR})

install(FILES include/orndal/vpi.h include/orndal/hei32.h include/orndal/talmex.h include/orndal/talmex_sink.h
              ${PROJECT_BINARY_DIR}/include/orndal/version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orndal)
install(FILES README.md DESTINATION ${ORNDAL_README_DIR})
# The manuals beside the README, in docs/ as in the source tree, so that its
# links lead to them.
install(DIRECTORY docs/ DESTINATION ${ORNDAL_README_DIR}/docs FILES_MATCHING PATTERN "*.md" PATTERN "*.png"
        PATTERN man EXCLUDE)

if(WIN32)
  # The programs in try/ load the driver beside them.
  install(TARGETS orndal32 RUNTIME DESTINATION ${ORNDAL_RUNTIME_DIR})
  # Text files for Notepad: CRLF line ends.
  configure_file(cmake/packaging/README-DEPLOY.txt.in ${PROJECT_BINARY_DIR}/README-DEPLOY.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README-DEPLOY.txt ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
endif()

if(NOT WIN32)
  # Debian's machine-readable copyright file, from LICENSE.
  file(STRINGS LICENSE ORNDAL_COPYRIGHT REGEX "^Copyright ")
  string(REGEX REPLACE "^Copyright (\\(c\\) )?" "" ORNDAL_COPYRIGHT "${ORNDAL_COPYRIGHT}")
  file(READ LICENSE ORNDAL_LICENSE_TEXT)
  string(REGEX REPLACE "^.*\n\n(Permission )" "\\1" ORNDAL_LICENSE_TEXT "${ORNDAL_LICENSE_TEXT}")
  string(REGEX REPLACE "\n+$" "" ORNDAL_LICENSE_TEXT "${ORNDAL_LICENSE_TEXT}")
  string(REPLACE "\n\n" "\n.\n" ORNDAL_LICENSE_TEXT "${ORNDAL_LICENSE_TEXT}")
  string(REPLACE "\n" "\n " ORNDAL_LICENSE_TEXT " ${ORNDAL_LICENSE_TEXT}")
  configure_file(cmake/packaging/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

  install(FILES docs/man/orndal.1 docs/man/dl205sim.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES docs/man/orndal-vpi.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
  install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  # The Wireshark dissector of the protocol, for captures made with orndal --pcap.
  install(FILES tools/wireshark/hei_ccm.lua DESTINATION ${CMAKE_INSTALL_DATADIR}/orndal/wireshark)

  # pkg-config: the header's flags, the driver and TALMEX, for hosts that link them.
  # Relocatable: the prefix is found from where the file lies.
  file(RELATIVE_PATH ORNDAL_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" ORNDAL_PC_TO_PREFIX "${ORNDAL_PC_TO_PREFIX}")
  configure_file(cmake/orndal.pc.in ${PROJECT_BINARY_DIR}/orndal.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/orndal.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

  # find_package(orndal CONFIG): orndal::orndal32, orndal::talmex, orndal::hei.
  install(EXPORT orndalTargets NAMESPACE orndal:: DESTINATION ${ORNDAL_CMAKE_PACKAGE_DIR})
  configure_package_config_file(cmake/orndalConfig.cmake.in ${PROJECT_BINARY_DIR}/orndalConfig.cmake
                                INSTALL_DESTINATION ${ORNDAL_CMAKE_PACKAGE_DIR})
  # The word size is orndalConfig.cmake's to check, with the reason.
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/orndalConfigVersion.cmake
                                   COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
  install(FILES ${PROJECT_BINARY_DIR}/orndalConfig.cmake ${PROJECT_BINARY_DIR}/orndalConfigVersion.cmake
          DESTINATION ${ORNDAL_CMAKE_PACKAGE_DIR})
  # A 64-bit project searches no lib/i386-linux-gnu: share/cmake/orndal sends
  # it to the package's file, which tells it to build for 32-bit.
  set(ORNDAL_FORWARD_DIR ${CMAKE_INSTALL_DATADIR}/cmake/orndal)
  file(RELATIVE_PATH ORNDAL_FORWARD_TO_PACKAGE_DIR /${ORNDAL_FORWARD_DIR} /${ORNDAL_CMAKE_PACKAGE_DIR})
  configure_file(cmake/orndalConfigForward.cmake.in ${PROJECT_BINARY_DIR}/forward/orndalConfig.cmake @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/forward/orndalConfig.cmake ${PROJECT_BINARY_DIR}/orndalConfigVersion.cmake
          DESTINATION ${ORNDAL_FORWARD_DIR})
endif()

# Packages: `./run package` runs cpack in the Linux and the Windows build.
set(CPACK_PACKAGE_NAME orndal)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ORNDAL project")
set(CPACK_PACKAGE_CONTACT "ORNDAL project <orndal@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Koyo DL 205 driver for HMI hosts, with its command-line host and a PLC simulator")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME orndal-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  # No debug sections in what is deployed: the static runtimes bring theirs.
  set(CPACK_STRIP_FILES ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  # What the 32-bit binaries load: the C library, the C++ library and libgcc
  # of the i386 architecture (the build links the multilib copies, which
  # dpkg-shlibdeps would name by their amd64 packages), and the HTTP server
  # library of `orndal serve`, whose page draws its chart with libjs-dygraphs.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1 (>= 3.0), libcpp-httplib0.11")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjs-dygraphs")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "Koyo DL 205 driver for HMI hosts, with its command-line host and a PLC simulator\n liborndal32 is a 32-bit driver that HMI/SCADA hosts load to read and write\n Koyo DL 205 PLC memory through an HEI Ethernet library. This package holds the\n driver, the stand-in support libraries libtalmex and libhei32_2 (which speaks\n this project's own UDP protocol, served by dl205sim), the orndal command-line\n host, the dl205sim simulator, the public C header, pkg-config and CMake files.")
endif()
include(CPack)
