#!/usr/bin/env bash
# Start-up time and memory of quorin against a bare GTK 4 + WebKitGTK window (see run.mjs).
#   bench/startup/run.sh [BUILD_DIR] [RUNS]     (defaults: build, 7)
set -euo pipefail
cd "$(dirname "$0")/../.."
exec node bench/startup/run.mjs "${1:-build}" "${2:-7}"
