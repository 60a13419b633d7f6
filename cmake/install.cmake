# Installation: the five programs, their manual pages, the headers of the library and a CMake
# package, so that another project's find_package(quarn) gives the interface target
# quarn::homology with the include path and the C++ standard set.
#
# Layout under the prefix (the include path is fixed by the target's INSTALL_INTERFACE):
#   bin/                       the programs
#   include/quarn/<folder>/    the headers, folders kept, included as "cells/simplex.h"
#   share/man/man1/            one manual page per program
#   share/cmake/quarn/         the package; the library is headers only, so it is arch-independent
#   share/doc/quarn/           the format, output and performance guides, the example spaces
#                              and the example library project

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(quarn_programs gvf_cubical gvf_simplicial aw_cubical_subdivision aw_cubical_serre aw_simplicial)
set(quarn_packagedir ${CMAKE_INSTALL_DATADIR}/cmake/quarn)

foreach(program IN LISTS quarn_programs)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# Every header of the library folders, and the two main shapes of the programs, so that a user
# can also build a program of their own on the same frame.
foreach(folder support containers algebra cells images reduce grid homology tight aw programs)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/
          DESTINATION include/quarn/${folder}
          FILES_MATCHING PATTERN "*.h")
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/docs/architecture.md ${PROJECT_SOURCE_DIR}/docs/formats.md
              ${PROJECT_SOURCE_DIR}/docs/output.md
              ${PROJECT_SOURCE_DIR}/docs/performance.md ${PROJECT_SOURCE_DIR}/docs/python.md
              ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/images DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The example spaces, and the consumer project of examples/library (its CMakeLists.txt and its
# sources), so that the installed docs can be tried from the installed tree alone.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        FILES_MATCHING PATTERN "*.sim" PATTERN "*.cub" PATTERN "*.cpp" PATTERN "CMakeLists.txt")

# Consumers write quarn::homology, the same name as the alias inside this build.
set_target_properties(quarn PROPERTIES EXPORT_NAME homology)
install(TARGETS quarn EXPORT quarnTargets)
install(EXPORT quarnTargets NAMESPACE quarn:: DESTINATION ${quarn_packagedir})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/quarnConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/quarnConfig.cmake
                              INSTALL_DESTINATION ${quarn_packagedir})
# Before 1.0 a change of the minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quarnConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion ARCH_INDEPENDENT)
install(FILES ${PROJECT_BINARY_DIR}/quarnConfig.cmake ${PROJECT_BINARY_DIR}/quarnConfigVersion.cmake
        DESTINATION ${quarn_packagedir})
