#!/usr/bin/env bash
# Round trip of the assist call (page -> native -> WhatsApp page -> native -> page) for results
# of 1 KiB, 1 MiB and 12 MiB, measured in the e2e sandbox with the real binary, against the ERP
# page's own JSON.parse of the same text.
#   bench/assist/run.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
work=$build/bench-assist
tests/e2e/sandbox.sh --binary "$build/src/main/quorin" --work "$work" --scenario bench/assist/scenario.js --timeout 240
node -e '
  const lines = require("fs").readFileSync(process.argv[1], "utf8").split("\n").filter(Boolean).map(JSON.parse);
  const failed = lines.find((l) => l.name === "assist-bench-failed");
  if (failed) { console.error("failed:", failed.what, JSON.stringify(failed.detail)); process.exit(1); }
  const bench = lines.find((l) => l.name === "assist-bench");
  if (!bench) { console.error("no result; see the sandbox logs"); process.exit(1); }
  const ms = (v) => (v < 1 ? (v * 1000).toFixed(1) + " us" : v.toFixed(2) + " ms").padStart(11);
  console.log("assist round trip (median, best) against JSON.parse of the same text in the page (median):");
  for (const r of bench.results) {
    console.log(`  ${r.label.padEnd(7)} x${String(r.rounds).padEnd(4)} round trip ${ms(r.tripMs)} (best ${ms(r.tripMinMs)})` +
                `   parse ${ms(r.parseMs)}   ratio ${(r.tripMs / r.parseMs).toFixed(1)}`);
  }
  console.log(`  for scale: the status script (tiny script, tiny result) round trip ${ms(bench.statusTripMs).trim()}`);
' "$work/reports.jsonl"
