# What the project uses but does not contain: libcrypto, zlib and Windows.

# scripts/lib/libcrypto.sh builds it there.
set(user_cache "$ENV{XDG_CACHE_HOME}")
if(NOT user_cache)
  set(user_cache "$ENV{HOME}/.cache")
endif()
# Not a cached variable, so that a build folder follows the number when it is raised. -DVORNIK_LIBCRYPTO=... names
# another static libcrypto for MinGW: include/, lib/ and LICENSE.txt.
set(VORNIK_LIBCRYPTO_DIR "${user_cache}/vornik/libcrypto-2")
if(VORNIK_LIBCRYPTO)
  set(VORNIK_LIBCRYPTO_DIR "${VORNIK_LIBCRYPTO}")
endif()
if(NOT EXISTS "${VORNIK_LIBCRYPTO_DIR}/lib/libcrypto.a")
  message(FATAL_ERROR "There is no libcrypto in ${VORNIK_LIBCRYPTO_DIR}. scripts/build makes one.")
endif()

add_library(libcrypto STATIC IMPORTED)
set_target_properties(libcrypto PROPERTIES IMPORTED_LOCATION "${VORNIK_LIBCRYPTO_DIR}/lib/libcrypto.a")
target_include_directories(libcrypto INTERFACE "${VORNIK_LIBCRYPTO_DIR}/include")
target_link_libraries(libcrypto INTERFACE bcrypt crypt32 ws2_32)

find_library(VORNIK_ZLIB libz.a REQUIRED)
add_library(zlib STATIC IMPORTED)
set_target_properties(zlib PROPERTIES IMPORTED_LOCATION "${VORNIK_ZLIB}")
find_file(VORNIK_ZLIB_HEADER zlib.h REQUIRED)

# The releases that vornik.dll carries, which its version resource names.
file(STRINGS "${VORNIK_LIBCRYPTO_DIR}/include/openssl/opensslv.h" line REGEX "define OPENSSL_FULL_VERSION_STR ")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" VORNIK_LIBCRYPTO_VERSION "${line}")
file(STRINGS "${VORNIK_ZLIB_HEADER}" line REGEX "define ZLIB_VERSION ")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" VORNIK_ZLIB_VERSION "${line}")
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/openssl-version" openssl_version LIMIT_COUNT 1)
if(NOT VORNIK_LIBCRYPTO_VERSION STREQUAL openssl_version)
  message(WARNING "libcrypto in ${VORNIK_LIBCRYPTO_DIR} is OpenSSL ${VORNIK_LIBCRYPTO_VERSION}, not ${openssl_version}, "
    "which cmake/openssl-version names. vornik.dll will carry ${VORNIK_LIBCRYPTO_VERSION} and say so.")
endif()

# Both licences ask that their notice go with the library that carries the code.
if(NOT EXISTS "${VORNIK_LIBCRYPTO_DIR}/LICENSE.txt")
  message(FATAL_ERROR "${VORNIK_LIBCRYPTO_DIR} has no LICENSE.txt. Delete it, and scripts/build makes it anew.")
endif()
configure_file("${VORNIK_LIBCRYPTO_DIR}/LICENSE.txt" "${PROJECT_BINARY_DIR}/LICENSE-OpenSSL.txt" COPYONLY)
file(READ "${VORNIK_ZLIB_HEADER}" header)
string(REGEX MATCH "Copyright \\(C\\)[^*]*source distribution\\." zlib_notice "${header}")
if(NOT zlib_notice)
  message(FATAL_ERROR "${VORNIK_ZLIB_HEADER} holds no licence notice")
endif()
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/LICENSE-zlib.txt" CONTENT "zlib ${VORNIK_ZLIB_VERSION}\n\n  ${zlib_notice}\n" @ONLY)

# Beyond those that every program gets. A library is imported only when something in it is called.
add_library(windows INTERFACE)
target_link_libraries(windows INTERFACE
  bcrypt comctl32 credui crypt32 dbghelp ncrypt ntdll psapi rpcrt4 secur32 shlwapi userenv version winscard wtsapi32)
