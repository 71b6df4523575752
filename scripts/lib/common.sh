# What every script starts with: strict mode, the project's root as working folder, messages and clean-up.
# shellcheck shell=bash

set -euo pipefail

# --help shows the comment at the head of the script, and nothing is installed or built.
if [[ ${1-} == -h || ${1-} == --help ]]; then
  sed -n '2,/^$/s/^# \{0,1\}//p' "$0" | sed '/^$/d'
  exit 0
fi

# Where the script was started, for the paths that it is given.
readonly caller_dir=$PWD
cd "$(dirname "${BASH_SOURCE[0]}")/../.."

say() { printf '==> %s\n' "$*" >&2; }

die() {
  printf '%s: %s\n' "${0##*/}" "$*" >&2
  exit 1
}

# quietly COMMAND...: shows the output of a command only when it fails.
quietly() {
  local output
  output=$("$@" 2>&1) && return
  printf '%s\n' "$output" >&2
  return 1
}

# at_exit FUNCTION: calls the function when the script ends, however it ends. The last one registered runs first.
exit_handlers=()
at_exit() { exit_handlers=("$1" "${exit_handlers[@]}"); }

run_exit_handlers() {
  local handler
  for handler in "${exit_handlers[@]}"; do "$handler" || true; done
}
trap run_exit_handlers EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

. scripts/lib/packages.sh
. scripts/lib/libcrypto.sh
. scripts/lib/build.sh
. scripts/lib/wine.sh
