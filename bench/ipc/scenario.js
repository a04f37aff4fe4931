// Awaited round trips page -> native -> page, against an awaited resolved promise in the same run.
// The calls are made from /whatsapp with a lease and the WhatsApp view shown, so "hide" is a light
// command doing its real work; kinds take turns run by run, so a change in the machine's load
// reaches all of them.
(async () => {
  if (location.pathname === '/' && qt.step() === '') {
    qt.step('ipc');
    location.href = '/whatsapp';
    return;
  }
  if (location.pathname !== '/whatsapp' || qt.step() !== 'ipc') return;
  const native = window.__QUORIN_WHATSAPP_NATIVE__;
  const bound = await qt.settle(native.bind('0123456789abcdef'.repeat(4)));
  const loaded = qt.nextLoad();
  await qt.settle(native.layout({ action: 'show', x: 0, y: 0, width: 640, height: 480 }));
  if (!bound.ok || !(await loaded)) {
    await qt.report('ipc-bench-failed', { bound });
    await qt.report('done');
    return;
  }
  await native.layout({ action: 'show', x: 0, y: 0, width: 640, height: 480 });
  const rounds = 1000;
  const time = async (once, n = rounds) => {
    for (let i = 0; i < 50; ++i) await once();  // warm-up
    const start = performance.now();
    for (let i = 0; i < n; ++i) await once();
    return (performance.now() - start) / n;
  };
  const swallow = (p) => p.catch(() => {});
  const results = [];
  for (let repeat = 0; repeat < 5; ++repeat) {
    results.push({
      // The baseline is too quick for the clock at 1000 rounds.
      baseline: await time(() => Promise.resolve(1), 100 * rounds),
      refused: await time(() => swallow(window.__QUORIN_IPC__.invoke('no_such_command', {}))),
      // The handler alone, without the call function's wrapping (answered as a refused call).
      handler: await time(() => swallow(window.webkit.messageHandlers.quorinIpc.postMessage({ token: '', command: 'x', args: null, bytes: false }))),
      hide: await time(() => native.layout({ action: 'hide' })),
    });
  }
  await qt.report('ipc-bench', { rounds, results });
  await qt.report('done');
})();
