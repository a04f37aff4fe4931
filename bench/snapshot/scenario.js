// The snapshot benchmark in the product's engine, through the real binary: for each generated
// chat (tools/fake-whatsapp/chats/bench.mjs) the stand-in page first times, inside itself, a plain
// pass over the rows against the assist script's snapshot (as bench/scripts/snapshot-bench.mjs
// does in Chromium); then this page times the whole snapshot call as the ERP page gets it.
(async () => {
  if (location.pathname === '/' && qt.step() === '') {
    qt.step('snapshot');
    location.href = '/whatsapp';
    return;
  }
  if (location.pathname !== '/whatsapp' || qt.step() !== 'snapshot') return;
  const native = window.__QUORIN_WHATSAPP_NATIVE__;
  const rect = { x: 0, y: 48, width: 1000, height: 640 };
  const fail = async (what, detail) => {
    await qt.report('snapshot-bench-failed', { what, detail });
    await qt.report('done');
  };
  const bound = await qt.settle(native.bind('0123456789abcdef'.repeat(4)));
  if (!bound.ok) return fail('bind', bound);
  const first = qt.nextLoad();
  await native.layout({ action: 'show', ...rect });
  if (!(await first)) return fail('load', null);

  const status = async () => (await native.assist('logout-status', {})).status;
  const until = async (wanted, ms, every) => {
    for (let waited = 0; waited < ms; waited += every) {
      if ((await status()) === wanted) return true;
      await qt.sleep(every);
    }
    return false;
  };
  const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = sorted.length >> 1;
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  };
  const runs = 15, warmup = 3;
  for (const withIds of [true, false]) {
    for (const rows of [500, 2000, 5000]) {
      // The lease lasts two minutes at most; a loaded machine takes longer over all the chats.
      const renewed = await qt.settle(native.bind('0123456789abcdef'.repeat(4)));
      if (!renewed.ok) return fail('bind', renewed);
      const loaded = qt.nextLoad(60000);
      await qt.whatsapp({ do: 'navigate', path: `/chat/bench?rows=${rows}&ids=${withIds ? 1 : 0}` });
      if (!(await loaded)) return fail('chat load', { rows, withIds });
      await native.layout({ action: 'show', ...rect });
      if (!(await until('bench-ready', 30000, 200))) return fail('chat not ready', { rows, withIds });
      await qt.whatsapp({ do: 'snapshot-bench', runs, warmup });
      if (!(await until('bench-done', 300000, 500))) return fail('in-page run', { rows, withIds });
      const trips = [];
      let messages = 0;
      let failures = null;
      for (let i = 0; i < warmup + runs; ++i) {
        const started = performance.now();
        const answer = await qt.settle(native.assist('snapshot', { observeAudio: false, language: 'zh' }));
        const ms = performance.now() - started;
        if (!answer.ok) {
          // A snapshot over the command's 5-second wait fails; the page-side figures still stand.
          failures = { count: (failures ? failures.count : 0) + 1, error: answer.error };
          if (failures.count >= 3) break;
          continue;
        }
        messages = answer.value.messages.length;
        if (i >= warmup) trips.push(ms);
      }
      await qt.report('snapshot-trip', { rows, withIds, tripMs: trips.length ? median(trips) : null, messages, failures });
    }
  }
  await qt.report('done');
})();
