# A Wine prefix and a display that belong to this checkout, so that several checkouts can work at once.
# shellcheck shell=bash

# Every Windows program starts as CTest starts it (see cmake/wine-run), in the fuzzer's shells too.
wine_run=$PWD/cmake/wine-run
wine() { "$wine_run" "$@"; }
export wine_run
export -f wine

start_display() {
  local number
  # Xvfb picks a free display and writes its number once it is ready.
  exec {display_pipe}< <(exec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset 2>/dev/null)
  display_pid=$!
  at_exit stop_display
  read -r -t 60 -u "$display_pipe" number || die "Xvfb did not start"
  export DISPLAY=:$number
}

stop_display() {
  kill "$display_pid"
  wait "$display_pid"
}

prepare_prefix() {
  wine wineboot --init &&
    wine winecfg -v win10 &&
    # A program that crashes ends at once instead of waiting for a debugger.
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f &&
    # The display has no window manager, for which every closing window would wait.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f &&
    touch "$WINEPREFIX/prepared"
}

# Ends every process of the prefix.
stop_wine() {
  wineserver --kill
  wineserver --wait
}

# Makes `wine PROGRAM` ready and quick until the script ends. One script at a time has the prefix; the next one waits.
start_wine() {
  need_packages "${run_packages[@]}"
  export WINEPREFIX=$PWD/build/wine WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all} LC_ALL=C.UTF-8
  # No .NET, browser or menu entries, and the simulator's winscard.dll in place of Wine's empty one.
  export WINEDLLOVERRIDES='mscoree,mshtml,winemenubuilder.exe=;winscard=n'
  mkdir -p "$WINEPREFIX"

  exec {prefix_lock}>build/wine.lock
  if ! flock --nonblock "$prefix_lock"; then
    say "Waiting for another script to finish with the Wine prefix"
    flock "$prefix_lock"
  fi

  [[ -f $WINEPREFIX/prepared ]] || say "Preparing the Wine prefix"
  # What stays in the background holds neither the lock nor our output, so nothing waits for it to end.
  start_display {prefix_lock}>&-
  at_exit stop_wine
  {
    stop_wine || true # left over from a script that was killed
    wineserver --persistent
    if [[ -f $WINEPREFIX/prepared ]]; then wine cmd /c exit; else prepare_prefix; fi
  } {prefix_lock}>&- </dev/null &>build/wine.log || die "Wine did not start: see build/wine.log"
}

# The first program to open a window starts Wine's desktop, which inherits its output and keeps that open for as long as
# any program has a window. CTest would wait for it, so a program that stays starts the desktop before any test does.
start_desktop() {
  { wine start /min notepad && wine rundll32; } {prefix_lock}>&- </dev/null &>>build/wine.log ||
    die "Wine's desktop did not start: see build/wine.log"
}
