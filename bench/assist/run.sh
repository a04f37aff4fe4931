#!/usr/bin/env bash
# Round trip of the assist call (page -> native -> WhatsApp page -> native -> page) for results
# of 1 KiB, 1 MiB and 12 MiB, measured in the e2e sandbox with the real binary, against the floor
# program (bench/assist/floor.cpp: the same engine calls and nothing else) run by turns with it
# in the same sandbox, and against the ERP page's own JSON.parse of the same text.
#   bench/assist/run.sh [BUILD_DIR] [ROUNDS]     (default: build, 2)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
export QUORIN_BENCH_ROUNDS=${2:-2}
export QUORIN_BENCH_PRODUCT=$(realpath "$build/src/main/quorin")
export QUORIN_BENCH_FLOOR=$(realpath "$build/bench/assist/quorin_assist_floor")
work=$build/bench-assist
rm -f "$work/floor.log" "$work/product.log"
tests/e2e/sandbox.sh --binary bench/assist/programs.sh --work "$work" --scenario bench/assist/scenario.js \
  --timeout $((200 * QUORIN_BENCH_ROUNDS))
node - "$work/reports.jsonl" <<'JS'
const lines = require('fs').readFileSync(process.argv[2], 'utf8').split('\n').filter(Boolean).map(JSON.parse);
const failed = lines.find((l) => l.name === 'assist-bench-failed');
if (failed) { console.error('failed:', failed.floor ? '(floor)' : '(product)', failed.what, JSON.stringify(failed.detail)); process.exit(1); }
const floors = lines.filter((l) => l.name === 'assist-floor');
const products = lines.filter((l) => l.name === 'assist-bench');
if (!products.length || floors.length < products.length) { console.error('no result; see the sandbox logs'); process.exit(1); }
const ms = (v) => (v < 1 ? (v * 1000).toFixed(0) + ' us' : v.toFixed(2) + ' ms').padStart(9);
const x = (a, b) => ('x' + (a / b).toFixed(2)).padStart(6);
console.log('assist round trip, median of batches; each round: the floor program, then the product, in one sandbox');
console.log('  floor bare = least script yielding the same text; floor defined = the product\'s call text (script defined');
console.log('  once per document, then called by name); both through the product\'s page-call module');
products.forEach((p, i) => {
  const f = floors[i];
  console.log(`round ${i + 1}:`);
  console.log('  size      floor bare  floor defined   product   product/bare  product/defined   page JSON.parse');
  p.results.forEach((r, j) => {
    const t = f.results[j].trip;
    const prod = r.trip.product.median;
    console.log(`  ${r.label.padEnd(7)} ${ms(t.bare.median)}    ${ms(t.defined.median)}  ${ms(prod)}      ${x(prod, t.bare.median)}         ${x(prod, t.defined.median)}     ${ms(r.parseMs)}`);
  });
  console.log(`  status script (tiny result): floor ${ms(f.statusTripMs).trim()}, product ${ms(p.statusTripMs).trim()}`);
  const c = f.results[0].trip;
  const cost = (k) => ms(c[k].median - c.bare.median).trim();
  console.log(`  the whole assist script evaluated on every call, over bare at 1 KiB (${c.bare.median.toFixed(3)} ms): its length alone ${cost('padded')},` +
              ` same source every call ${cost('script')}, new source every call ${cost('fresh')}; grown x3: same ${cost('script3')}, new ${cost('fresh3')}`);
  const e = f.engine;
  console.log('  floor, submit to completion (mean): ' + Object.entries(e).map(([k, v]) => `${k} ${ms(v.meanMs).trim()}`).join(', '));
});
JS
