# Configuring and building a preset in build/<preset>.
# shellcheck shell=bash

# configure PRESET: gets what the build needs and generates it. From then on, the build regenerates itself.
configure() {
  [[ $1 == release || $1 == checked ]] || die "there is no preset named '$1': release or checked"
  need_packages "${build_packages[@]}"
  need_libcrypto
  [[ -f build/$1/build.ninja ]] && return
  say "Configuring $1"
  quietly cmake --preset "$1"
}

# build PRESET [TARGET...]: builds the targets, or everything.
build() {
  local preset=$1
  shift
  configure "$preset"
  say "Building $preset${1:+: $*}"
  cmake --build --preset "$preset" ${1:+--target "$@"} >&2
}
