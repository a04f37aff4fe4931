// Awaited round trips page -> native -> page. The same file runs in the product and in the floor
// program (bench/assist/floor.cpp), which run by turns in one sandbox (bench/assist/programs.sh):
//   floor:   the bare handler on the same page-call module, answering at once, from a later
//            main-loop turn, and after a hop to a worker thread and back;
//   product: a wired light command (whatsapp_view "hide" with a lease), and a call the access
//            rules refuse; both against an awaited resolved promise in the same run.
(async () => {
  const program = qt.benchProgram();
  if (!program) return;
  const floor = program === 'floor';
  const ipc = window.__QUORIN_IPC__;
  const native = window.__QUORIN_WHATSAPP_NATIVE__;
  await qt.sleep(500);
  if (!floor) {
    const bound = await qt.settle(native.bind('0123456789abcdef'.repeat(4)));
    if (!bound.ok) return qt.report('ipc-bench-failed', { what: 'bind', bound });
    const hidden = await qt.settle(ipc.invoke('whatsapp_view', { action: 'hide' }));
    if (!hidden.ok) return qt.report('ipc-bench-failed', { what: 'hide', hidden });
  }
  const rounds = 1000;
  const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
  // The page's clock has a coarse grain: time batches of 100, take the median batch.
  const time = async (once, batches = rounds / 100, batch = 100) => {
    for (let i = 0; i < 50; ++i) await once();  // warm-up
    const each = [];
    for (let b = 0; b < batches; ++b) {
      const start = performance.now();
      for (let i = 0; i < batch; ++i) await once();
      each.push((performance.now() - start) / batch);
    }
    return median(each);
  };
  const swallow = (p) => p.catch(() => {});
  const results = [];
  for (let repeat = 0; repeat < 3; ++repeat) {
    // The baseline is too quick for the clock at 100 rounds.
    const entry = { baseline: await time(() => Promise.resolve(1), 10, 10000) };
    if (floor) {
      entry.handler = await time(() => ipc.invoke('handler', { action: 'hide' }));
      entry.later = await time(() => ipc.invoke('handler-later', { action: 'hide' }));
      entry.hop = await time(() => ipc.invoke('handler-hop', { action: 'hide' }));
    } else {
      entry.light = await time(() => ipc.invoke('whatsapp_view', { action: 'hide' }));
      entry.refused = await time(() => swallow(ipc.invoke('no_such_command', {})));
    }
    results.push(entry);
  }
  if (floor) {
    await qt.report('ipc-floor', { rounds, results });
    await ipc.invoke('quit');
  } else {
    await qt.report('ipc-bench', { rounds, results });
  }
})();
