#!/usr/bin/env bash
# The window through AT-SPI (see window_a11y_test.py): a virtual X display, a private D-Bus session
# (the accessibility bus starts on demand in it), and a simulated device at COM42 as the only port.
# Usage: window_a11y_test.sh QUARZEL QUARZEL-DEVSIM [--tables FILE.md] [--title TEXT]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../../scripts/lib.sh"
app="$(realpath "$1")"
devsim="$(realpath "$2")"
shift 2

work="$(mktemp -d)"
sim=""
finish() {
  [ -z "$sim" ] || { kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; }
  quarzel_stop_display
  rm -rf "$work"
}
trap finish EXIT

export QUARZEL_PORTS_DIR="$work/ports"
mkdir -p "$work/sys"
export QUARZEL_SYSFS_ROOT="$work/sys"
# Settings and the update log stay in the test's folder.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
quarzel_start_display "$work"
quarzel_start_sim "$work/devsim.out" "$work/devsim.err" "$devsim" --com 42
sim=$SIM_PID

status=0
dbus-run-session -- /usr/bin/python3 "$here/window_a11y_test.py" --app "$app" --work "$work" \
  --source "$QUARZEL_ROOT" --firmware "$QUARZEL_ROOT/examples/blink/blink.hex" "$@" 2> >(grep -v 'fd limit' >&2) ||
  status=$?
if [ "$status" -ne 0 ]; then
  for log in quarzel.log xvfb.log; do
    [ -s "$work/$log" ] && { echo "---- $log (display $DISPLAY)" >&2; tail -n 40 "$work/$log" >&2; }
  done
fi
exit "$status"
