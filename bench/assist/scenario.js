// Assist round trips page -> native -> WhatsApp page -> native -> page for results of several
// sizes. The same file runs in the product and in the floor program (bench/assist/floor.cpp),
// which run by turns in one sandbox (bench/assist/programs.sh).
//   product: the result comes through the real assist script: its "logout-status" answers the
//            stand-in's window.__velmarLogoutStatus, which the stand-in sets to a string of the
//            asked size; against this page's own JSON.parse of the same text.
//   floor:   the same texts through the bare engine path, with the least script that yields them
//            and with the product's own call text, plus what evaluating the whole script on every
//            call would cost (same source, a fresh source text on every call, three times the size).
(async () => {
  const program = qt.benchProgram();
  if (!program) return;
  const ipc = window.__QUORIN_IPC__;
  const native = window.__QUORIN_WHATSAPP_NATIVE__;
  const floor = program === 'floor' ? { call: (name) => ipc.invoke(name) } : null;
  const fail = async (what, detail) => {
    await qt.report('assist-bench-failed', { what, detail, floor: !!floor });
    if (floor) await floor.call('quit');
  };

  // The same text as the stand-in's resultStatus(size) (tools/fake-whatsapp/site.mjs).
  const resultStatus = (size) => {
    const unit = 'quorin assist round trip 0123456789 ';
    const length = size - 13;
    return unit.repeat(Math.ceil(length / unit.length)).slice(0, length);
  };

  if (floor) {
    let loaded = false;
    for (let i = 0; i < 300 && !loaded; ++i) {
      loaded = await floor.call('loaded');
      if (!loaded) await qt.sleep(100);
    }
    if (!loaded) return fail('load', null);
  } else {
    const bound = await qt.settle(native.bind('0123456789abcdef'.repeat(4)));
    if (!bound.ok) return fail('bind', bound);
    const loaded = new Promise((resolve) => addEventListener('quorin-whatsapp-load', (e) => e.detail && resolve(true)));
    await native.layout({ action: 'show', x: 0, y: 0, width: 640, height: 480 });
    if (!(await Promise.race([loaded, qt.sleep(30000).then(() => false)]))) return fail('load', null);
  }
  // One call of each kind this program offers; each yields the stand-in's result object.
  const floorKinds = ['bare', 'defined', 'padded', 'script', 'fresh', 'script3', 'fresh3'];
  const calls = floor
    ? Object.fromEntries(floorKinds.map((name) => [name, () => floor.call(name)]))
    : { product: () => native.assist('logout-status', {}) };
  const status = floor ? () => floor.call('status') : () => native.assist('voice-attachment-status', {});

  const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
  let sink = 0;
  // The page's clock has a coarse grain (about 1 ms here): time batches, take the median batch.
  // Kinds take turns batch by batch, so a change in the machine's load reaches all of them.
  const timedByTurns = async (kinds, batches, batch, check) => {
    const each = Object.fromEntries(kinds.map((k) => [k, []]));
    for (const k of kinds) for (let i = 0; i < 2; ++i) check(await calls[k]());  // warm-up
    for (let b = 0; b < batches; ++b) {
      for (const k of kinds) {
        const start = performance.now();
        for (let i = 0; i < batch; ++i) check(await calls[k]());
        each[k].push((performance.now() - start) / batch);
      }
    }
    return Object.fromEntries(kinds.map((k) => [k, { median: median(each[k]), best: Math.min(...each[k]) }]));
  };
  const sizes = [
    { label: '1 KiB', size: 1024, trips: [10, 100], parses: [10, 20000] },
    { label: '1 MiB', size: 1024 * 1024, trips: [5, 10], parses: [10, 50] },
    { label: '12 MiB', size: 12 * 1024 * 1024, trips: [4, 3], parses: [5, 5] },
  ];
  const results = [];
  for (const { label, size, trips, parses } of sizes) {
    const expected = resultStatus(size);
    const text = JSON.stringify({ status: expected });
    if (text.length !== size) return fail('text size', { size, length: text.length });
    await fetch('https://web.whatsapp.com/__e2e/command', { method: 'POST', body: JSON.stringify({ do: 'result', size }) });
    const first = Object.values(calls)[0];
    let ready = false;
    for (let i = 0; i < 100 && !ready; ++i) {
      const answer = await qt.settle(first());
      ready = answer.ok && answer.value && answer.value.status === expected;
      if (!ready) await qt.sleep(100);
    }
    if (!ready) return fail('result not ready', { size });

    let short = 0;
    const check = (answer) => {
      if (!answer || answer.status !== expected) short += 1;
    };
    // The compile cost shows best on a small result; the larger ones compare the two paths.
    const kinds = floor ? (size === 1024 ? floorKinds : ['bare', 'defined']) : ['product'];
    const trip = await timedByTurns(kinds, ...trips, check);
    if (short) return fail('short result', { size, short });
    const entry = { label, size, rounds: trips[0] * trips[1], trip };
    if (!floor) {
      // The sum keeps the parse from being optimised away.
      const parseBatch = (batch) => {
        const start = performance.now();
        for (let i = 0; i < batch; ++i) sink += JSON.parse(text).status.length;
        return (performance.now() - start) / batch;
      };
      parseBatch(3);  // warm-up
      entry.parseMs = median(Array.from({ length: parses[0] }, () => parseBatch(parses[1])));
    }
    results.push(entry);
  }
  // The fixed cost apart from the result: the small status script, with a tiny result.
  calls.status = status;
  const statusTrip = (await timedByTurns(['status'], 10, 100, () => {})).status;
  if (floor) {
    const engine = await floor.call('stats');
    await qt.report('assist-floor', { results, statusTripMs: statusTrip.median, engine });
    await floor.call('quit');
  } else {
    await qt.report('assist-bench', { results, statusTripMs: statusTrip.median, sink: sink > 0 });
  }
})();
