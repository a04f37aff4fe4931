#!/usr/bin/env bash
# The program the sandbox runs for the floor benchmarks (assist, ipc): the floor, then the product,
# by turns, so both meet the same machine, stand-in and scenario. The floor ends by itself once
# its page has reported; the product is ended once its page has reported $QUORIN_BENCH_DONE.
# Paths come from the benchmark's run.sh.
set -u
reports=$work/reports.jsonl
done_name=${QUORIN_BENCH_DONE:-assist-bench}
failed_name=${QUORIN_BENCH_FAILED:-assist-bench-failed}
count() { grep -c "\"name\":\"$1\"" "$reports" 2>/dev/null || true; }
for ((round = 1; round <= ${QUORIN_BENCH_ROUNDS:-2}; ++round)); do
  "$QUORIN_BENCH_FLOOR" >>"$work/floor.log" 2>&1
  grep -q "\"name\":\"$failed_name\"" "$reports" && exit 1
  want=$(($(count "$done_name") + 1))
  "$QUORIN_BENCH_PRODUCT" >>"$work/product.log" 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    (($(count "$done_name") >= want)) && break
    grep -q "\"name\":\"$failed_name\"" "$reports" && break
    sleep 0.2
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  grep -q "\"name\":\"$failed_name\"" "$reports" && exit 1
done
exit 0
