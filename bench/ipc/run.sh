#!/usr/bin/env bash
# Call round trip of the page's call function, measured in the e2e sandbox with the real binary.
#   bench/ipc/run.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
work=$build/bench-ipc
tests/e2e/sandbox.sh --binary "$build/src/main/quorin" --work "$work" --scenario bench/ipc/scenario.js --timeout 120
node -e '
  const lines = require("fs").readFileSync(process.argv[1], "utf8").split("\n").filter(Boolean).map(JSON.parse);
  const bench = lines.find((l) => l.name === "ipc-bench");
  if (!bench) { console.error("no result; see the sandbox logs"); process.exit(1); }
  const best = (k) => Math.min(...bench.results.map((r) => r[k]));
  const us = (ms) => (ms * 1000).toFixed(1) + " us";
  console.log(`awaited round trips, best of ${bench.results.length} runs of ${bench.rounds}:`);
  console.log(`  page only (resolved promise):        ${us(best("baseline"))}`);
  console.log(`  refused by the access check:         ${us(best("refused"))}  (x${(best("refused") / best("baseline")).toFixed(0)})`);
  console.log(`  reaches the command (no body wired): ${us(best("unavailable"))}  (x${(best("unavailable") / best("baseline")).toFixed(0)})`);
' "$work/reports.jsonl"
