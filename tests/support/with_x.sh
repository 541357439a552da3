#!/bin/sh
# Runs a command on an X display of its own: a virtual screen (Xvfb) with a window manager
# (openbox), so that pop-ups, focus and the pointer behave as on a desktop.
set -eu
tmp="$(mktemp -d)"
cleanup() {
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
i=0
while [ ! -s "$tmp/display" ]; do
  i=$((i + 1))
  if [ "$i" -gt 200 ]; then
    echo "with_x: the virtual display did not start" >&2
    cat "$tmp/xvfb.log" >&2
    exit 1
  fi
  sleep 0.05
done
DISPLAY=":$(cat "$tmp/display")"
export DISPLAY
HOME="$tmp" openbox >"$tmp/openbox.log" 2>&1 &
wm=$!
i=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  i=$((i + 1))
  if [ "$i" -gt 200 ]; then
    echo "with_x: the window manager did not start" >&2
    cat "$tmp/openbox.log" >&2
    exit 1
  fi
  sleep 0.05
done
status=0
QT_QPA_PLATFORM=xcb "$@" || status=$?
exit "$status"
