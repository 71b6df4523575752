# Compiler and linker options: those of every target, then those of the library and those of the code around it.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_SHARED_LIBRARY_PREFIX "")

add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)
add_link_options(-static -fstack-protector-strong)

# The tables use designated initialisers and leave out the members that are zero.
set(common_warnings -Wall -Wextra -Werror -Wno-missing-field-initializers)

# Reports name a source file by its path below src/. A compiler cache may pass the path in its relative form.
file(RELATIVE_PATH relative_src "${PROJECT_BINARY_DIR}" "${PROJECT_SOURCE_DIR}/src")
set(short_file_names "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/src/=" "-fmacro-prefix-map=${relative_src}/=")

# For src/.
set(library_flags
  ${common_warnings} -Wshadow -Wconversion -Wvla -Wimplicit-fallthrough
  ${short_file_names} -fno-exceptions -fno-rtti -fstack-protector-strong -ffunction-sections)
if(VORNIK_CHECKED)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  list(APPEND library_flags -O1 -g1 -fsanitize=undefined -fsanitize-undefined-trap-on-error)
else()
  list(APPEND library_flags -O2)
endif()
add_library(library_options INTERFACE)
target_compile_options(library_options INTERFACE "$<$<COMPILE_LANGUAGE:CXX>:${library_flags}>")

# For the simulator, the tests and the examples, which may use exceptions and are built for a short compile time. Their
# reports name a file by its path below the root, so that what they build does not depend on where the checkout is.
file(RELATIVE_PATH relative_root "${PROJECT_BINARY_DIR}" "${PROJECT_SOURCE_DIR}")
add_library(harness_options INTERFACE)
target_compile_options(harness_options INTERFACE ${common_warnings} -O0 -Wa,-mbig-obj
  "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=" "-fmacro-prefix-map=${relative_root}/=")
target_include_directories(harness_options INTERFACE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/include")
