# tessaly_download_package(TARGET <name> LIBRARY <file> OUTPUT <file.msi>
#                          [DEPENDS <targets or files>...])
#
# Adds the target <name>, which builds the download package <file.msi> from
# the tables and pictures of this folder with <file> as its Binary row
# Download2.  The package is built again whenever a table, a picture, this
# step or the library changes.  DEPENDS names what makes the library (its
# target), so that it exists first.
set(TESSALY_DOWNLOAD_PACKAGE_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "Sources of the download package")

function(tessaly_download_package)
  cmake_parse_arguments(P "" "TARGET;LIBRARY;OUTPUT" "DEPENDS" ${ARGN})
  if(NOT P_TARGET OR NOT P_LIBRARY OR NOT P_OUTPUT)
    message(FATAL_ERROR "tessaly_download_package needs TARGET, LIBRARY and OUTPUT")
  endif()
  find_program(TESSALY_MSIBUILD msibuild REQUIRED)
  set(dir ${TESSALY_DOWNLOAD_PACKAGE_DIR})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/tables/*.idt ${dir}/pictures/*.bmp ${dir}/pictures/*.ico)
  add_custom_command(OUTPUT ${P_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=${P_LIBRARY} -DOUTPUT=${P_OUTPUT} -DMSIBUILD=${TESSALY_MSIBUILD}
            -P ${dir}/build_download_package.cmake
    DEPENDS ${sources} ${dir}/build_download_package.cmake ${P_LIBRARY} ${P_DEPENDS}
    COMMENT "Building the download package ${P_OUTPUT}"
    VERBATIM)
  add_custom_target(${P_TARGET} ALL DEPENDS ${P_OUTPUT})
endfunction()
