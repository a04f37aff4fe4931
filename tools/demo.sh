#!/usr/bin/env bash
# Shows the program against the fake ERP's demo pages, in the same sandbox as the end-to-end
# tests: on your display when it is reachable, otherwise under Xvfb, where a screenshot is taken
# and its path printed.
#   tools/demo.sh [BUILD_DIR]      (default: build; configured and built when the binary is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bash tools/install-deps.sh
binary=$build/src/main/quorin
if [[ ! -x $binary ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target quorin
fi
work=$build/demo
mkdir -p "$work"

# The user's X server must be reachable through its socket file: the sandbox has its own network
# namespace, where the abstract socket is not visible.
display_socket=
if [[ -n ${DISPLAY:-} && $DISPLAY =~ ^:([0-9]+) ]]; then
  display_socket=/tmp/.X11-unix/X${BASH_REMATCH[1]}
fi
if [[ -n $display_socket && -S $display_socket ]] && xdpyinfo >/dev/null 2>&1; then
  echo "Quorin demo on $DISPLAY; close the window to end it."
  exec tests/e2e/sandbox.sh --binary "$binary" --work "$work/run" --timeout 86400 --user-display
fi

shot=$(realpath -m "$work/screenshot.png")
rm -f "$shot"
tests/e2e/sandbox.sh --binary "$binary" --work "$work/run" --timeout 60 --tour --screenshot "$shot" --screenshot-after 16
if [[ -s $shot ]]; then
  echo "screenshot: $shot"
else
  echo "no screenshot was taken; see $work/run/sandbox.log" >&2
  exit 1
fi
