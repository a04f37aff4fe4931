#!/usr/bin/env bash
# Call round trip of the page's call function, measured in the e2e sandbox: a wired light command
# of the real binary against the bare handler of the floor program (bench/assist/floor.cpp: the
# same page-call module and engine calls, nothing else), run by turns in one sandbox.
#   bench/ipc/run.sh [BUILD_DIR] [ROUNDS]     (default: build, 2)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
export QUORIN_BENCH_ROUNDS=${2:-2}
export QUORIN_BENCH_PRODUCT=$(realpath "$build/src/main/quorin")
export QUORIN_BENCH_FLOOR=$(realpath "$build/bench/assist/quorin_assist_floor")
export QUORIN_BENCH_DONE=ipc-bench QUORIN_BENCH_FAILED=ipc-bench-failed
work=$build/bench-ipc
rm -f "$work/floor.log" "$work/product.log"
tests/e2e/sandbox.sh --binary bench/assist/programs.sh --work "$work" --scenario bench/ipc/scenario.js \
  --timeout $((120 * QUORIN_BENCH_ROUNDS))
node - "$work/reports.jsonl" <<'JS'
const lines = require('fs').readFileSync(process.argv[2], 'utf8').split('\n').filter(Boolean).map(JSON.parse);
const failed = lines.find((l) => l.name === 'ipc-bench-failed');
if (failed) { console.error('failed:', JSON.stringify(failed)); process.exit(1); }
const floors = lines.filter((l) => l.name === 'ipc-floor');
const products = lines.filter((l) => l.name === 'ipc-bench');
if (!products.length || floors.length < products.length) { console.error('no result; see the sandbox logs'); process.exit(1); }
const us = (ms) => ((ms * 1000).toFixed(1) + ' us').padStart(9);
const med = (v) => v.slice().sort((a, b) => a - b)[Math.floor(v.length / 2)];
console.log('awaited round trips, median of batches of 100; each round: the floor program, then the product');
console.log('  floor: its handler answering at once, from a later main-loop turn, and after a hop to a worker thread and back');
console.log('round  resolved promise  floor handler  floor later  floor hop  product light command  refused call   light/handler  light/hop');
const ratios = products.map((p, i) => {
  const f = floors[i];
  const pick = (list, k) => med(list.results.map((r) => r[k]));
  const handler = pick(f, 'handler'), light = pick(p, 'light');
  console.log(`${String(i + 1).padStart(5)}  ${us(pick(p, 'baseline'))}         ${us(handler)}    ${us(pick(f, 'later'))}  ${us(pick(f, 'hop'))}           ${us(light)}       ${us(pick(p, 'refused'))}        x${(light / handler).toFixed(2)}      x${(light / pick(f, 'hop')).toFixed(2)}`);
  return light / handler;
});
console.log(`light/handler, median of the rounds: x${med(ratios).toFixed(2)} (goal <= 1.5)`);
JS
