# Debian has no libcrypto for MinGW, so it is cross-built from Debian's OpenSSL source, once per user.
# shellcheck shell=bash

# cmake/dependencies.cmake looks here. Raise the number in both places when the options change.
libcrypto_dir=${XDG_CACHE_HOME:-$HOME/.cache}/vornik/libcrypto-1

# A static library that loads no module, reads no configuration and lets the library that holds it be unloaded.
libcrypto_options=(
  no-shared no-pinshared no-module no-engine no-dso no-legacy no-autoload-config
  no-tests no-ui-console no-sock no-comp
  -ffunction-sections -fstack-protector-strong
)

# Fetches the upstream archive into the working folder, authenticated by apt. The deb-src entries that this needs are
# derived from the machine's own Debian sources and kept private, so the machine's configuration stays as it is.
fetch_openssl() {
  mkdir -p apt/sources apt/lists/partial
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.{list,sources}; do
    [[ -f $file ]] || continue
    sed -E 's/^deb[[:space:]]/deb-src /; s/^Types:.*/Types: deb-src/' "$file" >"apt/sources/${file##*/}"
  done
  local apt=(
    apt-get -o Dir::Etc::sourcelist=/dev/null -o "Dir::Etc::sourceparts=$PWD/apt/sources"
    -o "Dir::State::lists=$PWD/apt/lists" -o "Dir::Cache=$PWD/apt" -o Acquire::Retries=3
  )
  # A third party's repository may have no sources. If Debian's own are missing, the next command says so.
  "${apt[@]}" update || true
  "${apt[@]}" source --download-only --tar-only openssl
}

# Builds in the working folder and leaves the headers and the library in ./result.
compile_libcrypto() {
  mkdir source result result/lib &&
    tar -xf openssl_*.orig.tar.?z -C source --strip-components=1 &&
    (cd source && ./Configure mingw64 --cross-compile-prefix=x86_64-w64-mingw32- "${libcrypto_options[@]}") &&
    make -C source -j"$(nproc)" build_generated &&
    make -C source -j"$(nproc)" libcrypto.a &&
    install -D -m 644 -t result/include/openssl source/include/openssl/*.h &&
    cp source/libcrypto.a result/lib
}

# Builds libcrypto unless the cache has it. The result appears whole or not at all, and a second caller waits for it.
need_libcrypto() {
  [[ -d $libcrypto_dir ]] && return
  say "Cross-building libcrypto into $libcrypto_dir (once; it takes a few minutes)"
  mkdir -p "${libcrypto_dir%/*}"
  (
    flock 9
    [[ -d $libcrypto_dir ]] && exit
    unset CC CXX CFLAGS CPPFLAGS CXXFLAGS LDFLAGS
    local work=$libcrypto_dir.work
    rm -rf "$work"
    mkdir "$work"
    cd "$work"
    quietly fetch_openssl || die "the OpenSSL source could not be fetched"
    quietly compile_libcrypto || die "libcrypto did not build"
    mv result "$libcrypto_dir"
    rm -rf "$work"
  ) 9>"$libcrypto_dir.lock"
}
