#!/usr/bin/env bash
# The snapshot benchmark in both engines, one after the other: Chromium through the page-script
# harness (bench/scripts/snapshot-bench.mjs), then WebKitGTK inside the real binary's WhatsApp view
# in the e2e sandbox, with the same generated chats, baseline and script.
#   bench/snapshot/run.sh [BUILD_DIR]     (default: build; --webkit-only skips Chromium)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
[[ ${2:-} == --webkit-only ]] || QUORIN_BUILD_DIR=$(realpath "$build") node bench/scripts/snapshot-bench.mjs
work=$build/bench-snapshot
export QUORIN_BENCH_ASSIST_JS=$(realpath "$build/scripts/assist.js")
tests/e2e/sandbox.sh --binary "$build/src/main/quorin" --work "$work" --scenario bench/snapshot/scenario.js --timeout 1800
node - "$work/reports.jsonl" <<'JS'
const lines = require('fs').readFileSync(process.argv[2], 'utf8').split('\n').filter(Boolean).map(JSON.parse);
const failed = lines.find((l) => l.name === 'snapshot-bench-failed');
if (failed) { console.error('failed:', failed.what, JSON.stringify(failed.detail)); process.exit(1); }
const inpage = lines.filter((l) => l.name === 'snapshot-inpage');
const trips = lines.filter((l) => l.name === 'snapshot-trip');
for (const withIds of [true, false]) {
  const rows = inpage.filter((r) => r.withIds === withIds);
  if (!rows.length) { console.error('no result; see the sandbox logs'); process.exit(1); }
  console.log(`\nWebKitGTK (the product's WhatsApp view), rows ${withIds ? 'with WhatsApp ids' : 'without ids (visible rows)'}; median of ${rows[0].runs} runs`);
  console.log('rows  messages  baseline ms  snapshot ms  snapshot/baseline   whole call from the ERP page ms');
  for (const r of rows) {
    const t = trips.find((x) => x.rows === r.rows && x.withIds === withIds);
    console.log(`${String(r.rows).padStart(4)}  ${String(r.messages).padStart(8)}  ${r.baselineMs.toFixed(2).padStart(11)}  ` +
      `${r.snapshotMs.toFixed(2).padStart(11)}  ${(r.snapshotMs / r.baselineMs).toFixed(2).padStart(17)}   ${t && t.tripMs !== null ? t.tripMs.toFixed(2).padStart(10) : '-'.padStart(10)}` +
      (t && t.failures ? `  (${t.failures.count} failed: ${t.failures.error})` : ''));
  }
  const at = (n) => rows.find((r) => r.rows === n);
  if (!at(2000) || !at(5000)) { console.log('(incomplete: see the sandbox logs)'); continue; }
  console.log(`snapshot 5000/2000 rows: ${(at(5000).snapshotMs / at(2000).snapshotMs).toFixed(2)} (goal <= 2.6); ` +
    `snapshot/baseline at 2000 rows: ${(at(2000).snapshotMs / at(2000).baselineMs).toFixed(2)} (goal <= 2)`);
}
JS
