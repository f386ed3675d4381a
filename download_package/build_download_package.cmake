# Builds the download package from its text sources through msibuild (libmsi):
#
#   cmake -DLIBRARY=<custom-action library> -DOUTPUT=<database.msi>
#         [-DMSIBUILD=<msibuild>] -P build_download_package.cmake
#
# The tables are imported in a scratch folder beside OUTPUT, where the Binary
# rows find their files (the pictures, and LIBRARY as "Download2"); the
# database is written under a scratch name and renamed over OUTPUT only when
# it is complete, so a failed build never leaves a half-made package behind.
cmake_minimum_required(VERSION 3.25)

if(NOT LIBRARY OR NOT OUTPUT)
  message(FATAL_ERROR "build_download_package.cmake needs -DLIBRARY=<file> and -DOUTPUT=<file>")
endif()
if(NOT EXISTS "${LIBRARY}")
  message(FATAL_ERROR "The custom-action library ${LIBRARY} does not exist")
endif()
if(NOT MSIBUILD)
  find_program(MSIBUILD msibuild REQUIRED)
endif()

get_filename_component(here "${CMAKE_CURRENT_LIST_FILE}" DIRECTORY)
get_filename_component(OUTPUT "${OUTPUT}" ABSOLUTE)
get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
set(scratch "${OUTPUT}.parts")
set(partial "${scratch}/download.msi")

file(REMOVE_RECURSE "${scratch}")
file(MAKE_DIRECTORY "${scratch}/Binary" "${output_dir}")
file(GLOB tables "${here}/tables/*.idt")
file(COPY ${tables} DESTINATION "${scratch}")
file(GLOB pictures "${here}/pictures/*.bmp" "${here}/pictures/*.ico")
file(COPY ${pictures} DESTINATION "${scratch}/Binary")
file(COPY_FILE "${LIBRARY}" "${scratch}/Binary/Download2")

set(imports)
foreach(table ${tables})
  get_filename_component(name "${table}" NAME)
  list(APPEND imports -i "${name}")
endforeach()

execute_process(COMMAND "${MSIBUILD}" "${partial}" ${imports}
  WORKING_DIRECTORY "${scratch}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT EXISTS "${partial}")
  file(REMOVE_RECURSE "${scratch}")
  message(FATAL_ERROR "msibuild could not build the download package (${result}):\n${output}")
endif()

file(RENAME "${partial}" "${OUTPUT}")
file(REMOVE_RECURSE "${scratch}")
