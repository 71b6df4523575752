# The Debian packages that the project needs.
# shellcheck shell=bash

build_packages=(cmake ninja-build g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest make perl)
run_packages=(wine wine64 libgnutls30 fonts-wine xvfb) # Wine's CNG runs on GnuTLS
test_packages=(ca-certificates)
lint_packages=(clang-format-14 clang-tidy-16) # clang-tidy 14 cannot read this compiler's <ranges>
fuzz_packages=(cmake ninja-build clang-16 libclang-rt-16-dev llvm-16 zlib1g-dev) # llvm-16 names the frames of a report

as_root() {
  if ((EUID == 0)); then "$@"; else sudo "$@"; fi
}

# need_packages NAME...: installs those that are missing, or names them all at once where it cannot.
need_packages() {
  (($# > 0)) || return 0
  local package wanted missing=()
  mapfile -t wanted < <(printf '%s\n' "$@" | sort -u)
  for package in "${wanted[@]}"; do
    [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed ]] || missing+=("$package")
  done
  ((${#missing[@]} > 0)) || return 0
  if ((EUID != 0)) && ! command -v sudo >/dev/null; then
    die "these Debian packages are missing: ${missing[*]}. As root, install them with:
  apt-get install ${missing[*]}"
  fi
  local apt=(as_root env DEBIAN_FRONTEND=noninteractive apt-get -o Acquire::Retries=3 -o DPkg::Lock::Timeout=300)
  say "Missing Debian packages: ${missing[*]}"
  say "Updating the package lists"
  # One unreachable repository fails the update. If it is one that matters, the installation says so.
  quietly "${apt[@]}" update || true
  say "Downloading and installing them, with what they need: a minute or two"
  quietly "${apt[@]}" install -y --no-install-recommends "${missing[@]}" || die "these packages could not be installed: ${missing[*]}"
}
