#!/usr/bin/env bash
# A 20 MiB video read in 6 MiB slices end to end through the real binary, against fetch() +
# readAsDataURL of the same blob inside the WhatsApp page, measured in the e2e sandbox in one run.
#   bench/media/run.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
work=$build/bench-media
tests/e2e/sandbox.sh --binary "$build/src/main/quorin" --work "$work" --scenario bench/media/scenario.js --timeout 240
node -e '
  const lines = require("fs").readFileSync(process.argv[1], "utf8").split("\n").filter(Boolean).map(JSON.parse);
  const failed = lines.find((l) => l.name === "media-bench-failed");
  if (failed) { console.error("failed:", failed.what, JSON.stringify(failed.detail)); process.exit(1); }
  const bench = lines.find((l) => l.name === "media-bench");
  if (!bench) { console.error("no result; see the sandbox logs"); process.exit(1); }
  const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const floor = bench.floor.times.slice(1);
  const reads = bench.reads.slice(1);
  const ms = (v) => v.toFixed(1) + " ms";
  const end = median(reads.map((r) => r.ms));
  console.log(`20 MiB video, ${reads.length} rounds after a warm-up (median, best):`);
  console.log(`  in-page fetch() + readAsDataURL  ${ms(median(floor))} (best ${ms(Math.min(...floor))})`);
  console.log(`  end to end in 6 MiB slices       ${ms(end)} (best ${ms(Math.min(...reads.map((r) => r.ms)))})` +
              `, ${median(reads.map((r) => r.calls))} calls, ${ms(median(reads.map((r) => r.dataMs)))} of it in the 4 calls that carried slices`);
  console.log(`  ratio                            ${(end / median(floor)).toFixed(2)} (goal: at most 2)`);
  if (bench.reads.some((r) => r.characters !== bench.floor.characters)) { console.error("Base64 lengths differ"); process.exit(1); }
' "$work/reports.jsonl"
