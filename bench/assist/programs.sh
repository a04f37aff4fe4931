#!/usr/bin/env bash
# The program the sandbox runs for the assist benchmark: the floor, then the product, by turns,
# so both meet the same machine, stand-in and scenario. The floor ends by itself once its page
# has reported; the product is ended once its page has. Paths come from bench/assist/run.sh.
set -u
reports=$work/reports.jsonl
count() { grep -c "\"name\":\"$1\"" "$reports" 2>/dev/null || true; }
for ((round = 1; round <= ${QUORIN_BENCH_ROUNDS:-2}; ++round)); do
  "$QUORIN_BENCH_FLOOR" >>"$work/floor.log" 2>&1
  grep -q '"name":"assist-bench-failed"' "$reports" && exit 1
  want=$(($(count assist-bench) + 1))
  "$QUORIN_BENCH_PRODUCT" >>"$work/product.log" 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    (($(count assist-bench) >= want)) && break
    grep -q '"name":"assist-bench-failed"' "$reports" && break
    sleep 0.2
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  grep -q '"name":"assist-bench-failed"' "$reports" && exit 1
done
exit 0
