# Settings of the Windows cross builds (build-win32/, build-win64/).

enable_language(RC)

# The platform's wide-character functions; Windows 7 as the oldest target.
add_compile_definitions(UNICODE _UNICODE _WIN32_WINNT=0x0601 WINVER=0x0601)

# The C and C++ runtimes (libgcc, libstdc++, winpthread) go into each
# program, so setup.exe and MsiDownload2.dll need nothing but system DLLs.
add_link_options(-static -static-libgcc -static-libstdc++)

# Processor names as the manifest writes them.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TESSALY_WINDOWS_ARCH amd64)
else()
  set(TESSALY_WINDOWS_ARCH x86)
endif()

# Release builds carry no debug information: the library travels inside the
# download package, and that inside setup.exe.
add_link_options($<$<NOT:$<CONFIG:Debug>>:-s>)

# Release signing (make windows SIGN_CERT=... SIGN_KEY=... [SIGN_TIMESTAMP_URL=...]):
# each program is signed right after it is linked, so MsiDownload2.dll is
# signed before the download package takes it in.  The signing settings are
# a link dependency of both programs: turning signing on or off, or changing
# the certificate, links and signs them again.
set(TESSALY_SIGN_CERT "" CACHE FILEPATH "PEM certificate (and chain) that signs the Windows programs")
set(TESSALY_SIGN_KEY "" CACHE FILEPATH "PEM private key of that certificate")
set(TESSALY_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamp server for the signatures")
set(TESSALY_SIGNING_STAMP ${CMAKE_BINARY_DIR}/signing.txt)
file(CONFIGURE OUTPUT ${TESSALY_SIGNING_STAMP}
  CONTENT "certificate=${TESSALY_SIGN_CERT}\nkey=${TESSALY_SIGN_KEY}\ntimestamp=${TESSALY_SIGN_TIMESTAMP_URL}\n")

function(tessaly_sign_after_link target)
  set(depends ${TESSALY_SIGNING_STAMP})
  if(TESSALY_SIGN_CERT AND TESSALY_SIGN_KEY)
    list(APPEND depends ${TESSALY_SIGN_CERT} ${TESSALY_SIGN_KEY})
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_SOURCE_DIR}/tools/sign-windows-file.sh $<TARGET_FILE:${target}>
              ${TESSALY_SIGN_CERT} ${TESSALY_SIGN_KEY} "${TESSALY_SIGN_TIMESTAMP_URL}"
      VERBATIM)
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${depends})
endfunction()
