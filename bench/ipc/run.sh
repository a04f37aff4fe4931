#!/usr/bin/env bash
# Call round trip of the page's call function, measured in the e2e sandbox with the real binary.
#   bench/ipc/run.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
work=$build/bench-ipc
tests/e2e/sandbox.sh --binary "$build/src/main/quorin" --work "$work" --scenario bench/ipc/scenario.js --timeout 180
node - "$work/reports.jsonl" <<'JS'
const lines = require('fs').readFileSync(process.argv[2], 'utf8').split('\n').filter(Boolean).map(JSON.parse);
const failed = lines.find((l) => l.name === 'ipc-bench-failed');
if (failed) { console.error('failed:', JSON.stringify(failed)); process.exit(1); }
const bench = lines.find((l) => l.name === 'ipc-bench');
if (!bench) { console.error('no result; see the sandbox logs'); process.exit(1); }
const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const stat = (k) => ({ best: Math.min(...bench.results.map((r) => r[k])), median: median(bench.results.map((r) => r[k])) });
const us = (ms) => ((ms * 1000).toFixed(1) + ' us').padStart(9);
const row = (label, k, against) => {
  const s = stat(k);
  const ratio = against ? `   x${(s.median / stat(against).median).toFixed(2)} the handler (best x${(s.best / stat(against).best).toFixed(2)})` : '';
  console.log(`  ${label.padEnd(36)} ${us(s.median)} (best ${us(s.best).trim()})${ratio}`);
};
console.log(`awaited round trips, median (best) of ${bench.results.length} runs of ${bench.rounds}, taking turns run by run:`);
row('page only (resolved promise):', 'baseline');
row('handler alone, refused:', 'handler');
row('refused by the access check:', 'refused', 'handler');
row('whatsapp_view "hide" with a lease:', 'hide', 'handler');
JS
