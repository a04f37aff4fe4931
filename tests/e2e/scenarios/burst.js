// 500 calls fired at once, without awaiting any, from the WhatsApp page (with a loaded pane) and
// from the login page (with 50 saved-login writes among them). Every call must settle with the
// answer it gives alone, the index must end with exactly the 50 addresses, and a
// requestAnimationFrame loop measures how long the page's frames stall meanwhile.
(async () => {
  await qt.sleep(200);
  const native = window.__QUORIN_WHATSAPP_NATIVE__;
  const logins = window.__QUORIN_SAVED_LOGINS__;
  const rect = { x: 40, y: 60, width: 640, height: 420 };
  const addresses = Array.from({ length: 50 }, (_, i) => `burst${String(i).padStart(2, '0')}@example.com`);
  // Off the login page the bridge hides the saved logins; the page's calls still reach the shell.
  const ipc = (command, args) => window.__QUORIN_IPC__.invoke(command, args);
  const calls = {
    list: () => (logins ? logins.list() : ipc('saved_logins')),
    hide: () => native.layout({ action: 'hide' }),
    assist: () => native.assist('login-status'),
  };
  // The same mix every run: 50 writes, the rest list, hide and assist in turn, shuffled.
  const plan = () => {
    const kinds = addresses.map((_, i) => ({ kind: 'write', i }));
    for (let i = 0; kinds.length < 500; ++i) kinds.push({ kind: ['list', 'hide', 'assist'][i % 3] });
    let seed = 18;
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
    for (let i = kinds.length - 1; i > 0; --i) {
      const j = Math.floor(random() * (i + 1));
      [kinds[i], kinds[j]] = [kinds[j], kinds[i]];
    }
    return kinds;
  };
  const write = (i) => (logins ? logins.write(addresses[i], 'pw-' + i)
    : ipc('saved_login_write', { email: addresses[i], password: 'pw-' + i }));
  const invoke = ({ kind, i }) => (kind === 'write' ? write(i) : calls[kind]());
  // One call of each kind on its own; off the login page a write is refused, so it is asked too.
  const alone = async () => {
    const answers = {};
    for (const kind of Object.keys(calls)) answers[kind] = await qt.settle(calls[kind]());
    if (!logins) answers.write = await qt.settle(write(0));
    return answers;
  };

  const burst = async () => {
    // The loop repaints a counter on every frame, as a busy page would.
    const counter = document.body.appendChild(document.createElement('p'));
    let frames = 0, longest = 0, last = 0, running = true;
    const tick = (now) => {
      if (last) longest = Math.max(longest, now - last);
      last = now;
      counter.textContent = String(++frames);
      if (running) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    // Frames come slowly at first after a load; the measure starts once they flow.
    for (let i = 0; i < 100 && frames < 10; ++i) await qt.sleep(50);
    longest = 0;
    await qt.sleep(500);
    const baseline = longest;
    longest = 0;
    const framesBefore = frames;
    const started = performance.now();
    const kinds = plan();
    const pending = new Set(kinds.map((_, n) => n));
    const promises = kinds.map((k, n) => qt.settle(invoke(k)).finally(() => pending.delete(n)));
    // Should anything never settle, say what before the run times out.
    const watchdog = setTimeout(() => qt.report('burst-stuck', {
      pending: [...pending].map((n) => kinds[n].kind) }), 30000);
    const answers = await Promise.all(promises);
    clearTimeout(watchdog);
    const ms = performance.now() - started;
    await qt.sleep(300);
    running = false;
    counter.remove();
    return { kinds, answers, ms: Math.round(ms), longestFrameGapMs: Math.round(longest), baselineGapMs: Math.round(baseline),
             frames: frames - framesBefore };
  };
  // What the page reports: per kind, the distinct answers seen and how many.
  const tally = ({ kinds, answers }) => {
    const seen = {};
    kinds.forEach(({ kind }, n) => {
      const key = kind + ' ' + JSON.stringify(answers[n]);
      seen[key] = (seen[key] || 0) + 1;
    });
    return seen;
  };

  if (location.pathname === '/' && qt.step() === '') {
    qt.step('whatsapp');
    location.href = '/whatsapp';
    return;
  }
  if (location.pathname === '/whatsapp' && qt.step() === 'whatsapp') {
    await qt.settle(native.bind('0'.repeat(56) + '0000c102'));
    const loaded = qt.nextLoad();
    await qt.settle(native.layout({ action: 'show', ...rect }));
    const ready = await loaded;
    const before = await alone();
    const run = await burst();
    const after = await alone();
    const lists = run.answers.filter((_, n) => run.kinds[n].kind === 'list');
    await qt.report('burst-whatsapp', { ready, before, after, tally: tally(run), ms: run.ms,
      longestFrameGapMs: run.longestFrameGapMs, baselineGapMs: run.baselineGapMs, frames: run.frames,
      settled: run.answers.length, lists: lists.length });
    qt.step('login');
    location.href = '/login';
    return;
  }
  if (location.pathname === '/login' && qt.step() === 'login') {
    const before = await alone();
    const run = await burst();
    const after = await alone();
    // Each list answer is the sorted index at one moment between two writes.
    const lists = run.answers.filter((_, n) => run.kinds[n].kind === 'list');
    const listsConsistent = lists.every((a) => a.ok && a.value.every((v, k) => addresses.includes(v) &&
      (k === 0 || a.value[k - 1] < v)));
    const writes = run.answers.filter((_, n) => run.kinds[n].kind === 'write');
    const others = run.answers.map((a, n) => ({ kind: run.kinds[n].kind, a }))
      .filter(({ kind }) => kind === 'hide' || kind === 'assist')
      .filter(({ kind, a }) => JSON.stringify(a) !== JSON.stringify(before[kind]));
    const reads = [];
    for (const i of [0, 17, 49]) reads.push((await qt.settle(logins.read(addresses[i]))).value === 'pw-' + i);
    await qt.report('burst-login', { before, after, ms: run.ms, longestFrameGapMs: run.longestFrameGapMs,
      baselineGapMs: run.baselineGapMs, frames: run.frames, settled: run.answers.length,
      listCount: lists.length, listsConsistent, listSizes: lists.map((a) => a.value?.length),
      writes: [...new Set(writes.map((a) => JSON.stringify(a)))], writeCount: writes.length, others, reads });
    await qt.report('done');
  }
})();
