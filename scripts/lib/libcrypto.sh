# Debian has no libcrypto for MinGW, so it is cross-built from Debian's OpenSSL source, once per user.
# shellcheck shell=bash

# The OpenSSL release that the library is built with, named in cmake/openssl-version, which CMake reads too.
openssl_version=$(<cmake/openssl-version)

# cmake/dependencies.cmake looks here. Raise the number in both places when the options change.
libcrypto_dir=${XDG_CACHE_HOME:-$HOME/.cache}/vornik/libcrypto-2

# As many jobs as the rest of the build takes.
libcrypto_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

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
  local private=(
    -o Dir::Etc::sourcelist=/dev/null -o "Dir::Etc::sourceparts=$PWD/apt/sources"
    -o "Dir::State::lists=$PWD/apt/lists" -o "Dir::Cache=$PWD/apt" -o Acquire::Retries=3
  )
  # A third party's repository may have no sources. If Debian's own are missing, the next command says so.
  apt-get "${private[@]}" update || true
  # The newest of Debian's revisions of the named release, or else the newest release that the lists offer.
  local offered wanted release
  offered=$(apt-cache "${private[@]}" showsrc openssl | awk '$1 == "Version:" { print $2 }' | sort -rV)
  wanted=$(grep -E -m 1 "^([0-9]+:)?${openssl_version//./\\.}-" <<<"$offered" || head -n 1 <<<"$offered")
  [[ -n $wanted ]] || { echo "the package lists offer no source of openssl" && return 1; }
  release=${wanted#*:}
  printf '==> Fetching the source of OpenSSL %s (Debian %s)\n' "${release%-*}" "$wanted" >&3
  apt-get "${private[@]}" source --download-only --tar-only "openssl=$wanted"
}

# Says loudly, at every build, when the cached libcrypto is not the release that cmake/openssl-version names: Debian
# keeps only its newest revisions, so the build goes on with what it has, and the library's version resource says which
# release it carries.
check_openssl_version() {
  local found
  found=$(sed -n 's/^# *define OPENSSL_FULL_VERSION_STR "\(.*\)"$/\1/p' "$libcrypto_dir/include/openssl/opensslv.h" \
    2>/dev/null || true)
  [[ $found == "$openssl_version" ]] && return
  printf '\n%s\n%s\n%s\n\n' \
    "WARNING: libcrypto in $libcrypto_dir is OpenSSL ${found:-of an unknown release}, not $openssl_version," \
    "which cmake/openssl-version names. vornik.dll carries ${found:-that} and says so. To build libcrypto again" \
    "from the release that Debian's package lists offer, delete that folder." >&2
}

# Builds in the working folder and leaves the headers and the library in ./result.
compile_libcrypto() {
  mkdir source result result/lib &&
    tar -xf openssl_*.orig.tar.?z -C source --strip-components=1 &&
    (cd source && ./Configure mingw64 --cross-compile-prefix=x86_64-w64-mingw32- "${libcrypto_options[@]}") &&
    make -C source -j"$libcrypto_jobs" build_generated &&
    make_showing_progress &&
    install -D -m 644 -t result/include/openssl source/include/openssl/*.h &&
    cp source/libcrypto.a result/lib &&
    cp source/LICENSE.txt result/
}

# Builds libcrypto.a and says every tenth of the way how many of its objects are compiled. The output goes to the log.
make_showing_progress() {
  local total done=0 step line
  total=$(grep -o 'crypto/[^ ]*libcrypto-lib-[^ ]*\.o' source/Makefile | sort -u | wc -l)
  step=$(((total + 9) / 10))
  make -C source -j"$libcrypto_jobs" libcrypto.a 2>&1 | while IFS= read -r line; do
    printf '%s\n' "$line"
    [[ $line == *" -c -o "*libcrypto-lib-*.o* ]] || continue
    ((++done % step == 0)) && printf '==> libcrypto: %d of %d objects\n' "$done" "$total" >&3
  done
  return "${PIPESTATUS[0]}"
}

# Builds libcrypto unless the cache has it. The result appears whole or not at all, and a second caller waits for it.
need_libcrypto() {
  [[ -d $libcrypto_dir ]] || build_libcrypto
  check_openssl_version
}

build_libcrypto() {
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
    say "Reading Debian's source package lists"
    quietly fetch_openssl 3>&2 || die "the OpenSSL source could not be fetched"
    say "Configuring and compiling libcrypto on $libcrypto_jobs jobs"
    quietly compile_libcrypto 3>&2 || die "libcrypto did not build"
    mv result "$libcrypto_dir"
    rm -rf "$work"
  ) 9>"$libcrypto_dir.lock"
}
