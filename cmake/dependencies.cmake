# What the project uses but does not contain: libcrypto, zlib and Windows.

# scripts/lib/libcrypto.sh builds it there.
set(user_cache "$ENV{XDG_CACHE_HOME}")
if(NOT user_cache)
  set(user_cache "$ENV{HOME}/.cache")
endif()
set(VORNIK_LIBCRYPTO_DIR "${user_cache}/vornik/libcrypto-1" CACHE PATH "A static libcrypto for MinGW: include/ and lib/")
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

# Beyond those that every program gets. A library is imported only when something in it is called.
add_library(windows INTERFACE)
target_link_libraries(windows INTERFACE
  bcrypt comctl32 credui crypt32 dbghelp ncrypt ntdll psapi rpcrt4 secur32 shlwapi userenv version winscard wtsapi32)
