// Awaited round trips page -> native -> page, against an awaited resolved promise in the same run.
(async () => {
  if (location.pathname !== '/') return;
  await qt.sleep(500);
  const rounds = 1000;
  const time = async (once, n = rounds) => {
    for (let i = 0; i < 50; ++i) await once();  // warm-up
    const start = performance.now();
    for (let i = 0; i < n; ++i) await once();
    return (performance.now() - start) / n;
  };
  const swallow = (p) => p.catch(() => {});
  const results = [];
  for (let repeat = 0; repeat < 3; ++repeat) {
    results.push({
      // The baseline is too quick for the clock at 1000 rounds.
      baseline: await time(() => Promise.resolve(1), 100 * rounds),
      refused: await time(() => swallow(window.__QUORIN_IPC__.invoke('no_such_command', {}))),
      unavailable: await time(() => swallow(window.__QUORIN_IPC__.invoke('whatsapp_view', { action: 'hide' }))),
    });
  }
  await qt.report('ipc-bench', { rounds, results });
  await qt.report('done');
})();
