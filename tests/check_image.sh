#!/usr/bin/env bash
# usage: tests/check_image.sh DLL
# Checks the file that ships: its one export, its imports, its hardening and, from the link map, what was linked in.

set -euo pipefail

headers=$(x86_64-w64-mingw32-objdump -p "$1")
map=${1%.dll}.map
result=0

fail() {
  echo "$*"
  result=1
}

exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^\t\[.*\] //p' <<<"$headers")
[[ $exports == CardAcquireContext ]] || fail "the exports are: $exports"

windows=(advapi32 bcrypt comctl32 credui crypt32 dbghelp gdi32 kernel32 msvcrt ncrypt ntdll ole32 psapi rpcrt4 secur32
  shell32 shlwapi user32 userenv version winscard ws2_32 wtsapi32)
while read -r import; do
  [[ " ${windows[*]} " == *" ${import%.dll} "* ]] || fail "$import is not a library of Windows"
done < <(sed -n 's/^\tdll name: //p' <<<"${headers,,}")

for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
  grep -qw "$flag" <<<"$headers" || fail "$flag is not set"
done
grep -q 'PE File Base Relocations' <<<"$headers" || fail "without relocations the library cannot move"
grep -q 'Entry: ID: 0x000010,' <<<"$headers" || fail "there is no version resource"

grep -qw __stack_chk_fail "$map" || fail "the stack protector is not linked in"
if grep -Eo 'lib(stdc\+\+|ssp|(win)?pthread|gcc_eh)\.a\([^)]*\)' "$map" | sort -u; then
  fail "these belong to a runtime that the library must do without: see src/minidriver/dll_runtime.cpp"
fi

exit "$result"
