// Assist round trips page -> native -> WhatsApp page -> native -> page for results of several
// sizes, against this page's own JSON.parse of the same result text in the same run. The result
// comes through the real assist script: its "logout-status" answers the stand-in's
// window.__velmarLogoutStatus, which the stand-in sets to a string of the asked size.
(async () => {
  const native = window.__QUORIN_WHATSAPP_NATIVE__;
  if (location.pathname === '/' && qt.step() === '') {
    qt.step('bench');
    location.href = '/whatsapp';
    return;
  }
  if (location.pathname !== '/whatsapp' || qt.step() !== 'bench') return;
  const fail = async (what, detail) => {
    await qt.report('assist-bench-failed', { what, detail });
    await qt.report('done');
  };

  // The same text as the stand-in's resultStatus(size) (tools/fake-whatsapp/site.mjs).
  const resultStatus = (size) => {
    const unit = 'quorin assist round trip 0123456789 ';
    const length = size - 13;
    return unit.repeat(Math.ceil(length / unit.length)).slice(0, length);
  };

  const bound = await qt.settle(native.bind('0123456789abcdef'.repeat(4)));
  if (!bound.ok) return fail('bind', bound);
  const loaded = new Promise((resolve) => addEventListener('quorin-whatsapp-load', (e) => e.detail && resolve(true)));
  await native.layout({ action: 'show', x: 0, y: 0, width: 640, height: 480 });
  if (!(await Promise.race([loaded, qt.sleep(30000).then(() => false)]))) return fail('load', null);

  const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
  let sink = 0;
  // The page's clock has a coarse grain (about 1 ms here): time batches, take the median batch.
  const timed = async (batches, batch, once) => {
    const each = [];
    for (let b = 0; b < batches; ++b) {
      const start = performance.now();
      for (let i = 0; i < batch; ++i) await once();
      each.push((performance.now() - start) / batch);
    }
    return { median: median(each), best: Math.min(...each) };
  };
  const sizes = [
    { label: '1 KiB', size: 1024, trips: [10, 100], parses: [10, 20000] },
    { label: '1 MiB', size: 1024 * 1024, trips: [5, 10], parses: [10, 50] },
    { label: '12 MiB', size: 12 * 1024 * 1024, trips: [4, 3], parses: [5, 5] },
  ];
  const results = [];
  for (const { label, size, trips, parses } of sizes) {
    const status = resultStatus(size);
    const text = JSON.stringify({ status });
    if (text.length !== size) return fail('text size', { size, length: text.length });
    await fetch('https://web.whatsapp.com/__e2e/command', { method: 'POST', body: JSON.stringify({ do: 'result', size }) });
    let ready = false;
    for (let i = 0; i < 100 && !ready; ++i) {
      const answer = await qt.settle(native.assist('logout-status', {}));
      ready = answer.ok && answer.value && answer.value.status === status;
      if (!ready) await qt.sleep(100);
    }
    if (!ready) return fail('result not ready', { size });

    let short = 0;
    const trip = async () => {
      const answer = await native.assist('logout-status', {});
      if (answer.status.length !== status.length) short += 1;
    };
    await timed(1, 2, trip);  // warm-up
    const round = await timed(...trips, trip);
    if (short) return fail('short result', { size, short });
    // The sum keeps the parse from being optimised away.
    const parseBatch = (batch) => {
      const start = performance.now();
      for (let i = 0; i < batch; ++i) sink += JSON.parse(text).status.length;
      return (performance.now() - start) / batch;
    };
    parseBatch(3);  // warm-up
    const each = Array.from({ length: parses[0] }, () => parseBatch(parses[1]));
    const parsed = { median: median(each) };
    results.push({ label, size, rounds: trips[0] * trips[1], tripMs: round.median, tripMinMs: round.best,
                   parseMs: parsed.median });
  }
  // The fixed cost apart from the result: the small status script, with a tiny result.
  const statusTrip = await timed(10, 100, () => native.assist('voice-attachment-status', {}));
  await qt.report('assist-bench', { results, statusTripMs: statusTrip.median, sink: sink > 0 });
  await qt.report('done');
})();
