// Web processes killed while the ERP page works: the WhatsApp view's once, the main view's own,
// then the WhatsApp view's three times within a minute. Saved logins and the lease must outlive
// every kill; the page's record of events lives in sessionStorage, which outlives its process.
(async () => {
  await qt.sleep(200);
  const native = window.__QUORIN_WHATSAPP_NATIVE__;
  const logins = window.__QUORIN_SAVED_LOGINS__;
  const rect = { x: 40, y: 60, width: 640, height: 420 };
  const ticket = '0'.repeat(56) + '0000c102';  // a lease of two minutes
  const addresses = ['first@example.com', 'second@example.com'];
  const show = () => qt.settle(native.layout({ action: 'show', ...rect }));
  const timed = async (call) => {
    const started = performance.now();
    const answer = await call();
    return { ...answer, ms: Math.round(performance.now() - started) };
  };
  const assist = () => timed(() => qt.settle(native.assist('login-status')));

  const events = [];
  addEventListener('quorin-whatsapp-load', (e) => events.push(e.detail));
  // Resolves with the Date.now() of the next event with this detail, or null after `ms`.
  const nextEvent = (detail, ms) => new Promise((resolve) => {
    const on = (e) => {
      if (e.detail !== detail) return;
      removeEventListener('quorin-whatsapp-load', on);
      resolve(Date.now());
    };
    addEventListener('quorin-whatsapp-load', on);
    setTimeout(() => { removeEventListener('quorin-whatsapp-load', on); resolve(null); }, ms);
  });
  // The stand-in page's command stream reconnects after each reload.
  const command = async (body) => {
    for (let i = 0; i < 50; ++i) {
      const answer = await qt.whatsapp(body).catch(() => ({ listeners: 0 }));
      if (answer.listeners > 0) return answer.listeners;
      await qt.sleep(200);
    }
    return 0;
  };
  // `during`: started once the stand-in page is busy, so it is still in flight at the kill.
  const webProcess = (request) => fetch('/__web-process', { method: 'POST', body: JSON.stringify(request) }).then((r) => r.json());
  const killWhatsapp = async (during) => {
    await command({ do: 'ping' });  // its command stream is connected
    await command({ do: 'spin', ms: 6000 });  // longer than the hook may watch on a loaded machine
    // The call in flight starts once the page is seen busy, so it cannot run before the spin does.
    const found = await webProcess({ delayMs: 0 });
    if (!found.pid) return { ...found, killedAt: null };
    const inFlight = during && during();
    const killed = await webProcess({ killPid: found.pid });
    return { ...killed, processes: found.processes, inFlight: await inFlight };
  };
  const killSelf = async () => {
    fetch('/__web-process', { method: 'POST', body: JSON.stringify({ kill: true }) });
    await qt.sleep(30);
    const until = Date.now() + 6000;
    while (Date.now() < until);
  };

  if (location.pathname === '/' && qt.step() === '') {
    qt.step('login');
    location.href = '/login';
    return;
  }
  if (location.pathname === '/login' && qt.step() === 'login') {
    for (const address of addresses) await qt.settle(logins.write(address, 'secret-' + address));
    qt.step('whatsapp');
    location.href = '/whatsapp';
    return;
  }

  if (location.pathname === '/whatsapp' && qt.step() === 'whatsapp') {
    const bound = await qt.settle(native.bind(ticket));
    const loaded = nextEvent(true, 30000);
    const first = await show();
    const firstLoad = await loaded;
    const shown = await show();
    const before = await assist();

    // One kill: false at once, answered "no-chat" without waiting, then back by itself.
    events.length = 0;
    const down = nextEvent(false, 15000);
    const up = nextEvent(true, 30000);
    const killed = await killWhatsapp(assist);
    if (!killed.pid) {
      await qt.report('kill-missed', { killed });
      return qt.report('done');
    }
    const downMs = (await down) - killed.killedAt;
    const outage = await assist();
    const upMs = (await up) - killed.killedAt;
    const after = await show();
    const again = await assist();
    await qt.report('whatsapp-killed', { bound, first, firstLoad, shown, before, killed, downMs, outage, upMs,
      events: [...events], after, again });

    // Now the ERP page's own process.
    qt.step('main-killed');
    // Calls still in flight when the page dies: answered into the void, never leaked.
    for (let i = 0; i < 100; ++i) native.assist('login-status');
    await killSelf();
    // Still here: the kill missed.
    await qt.report('main-survived');
    return qt.report('done');
  }

  if (location.pathname === '/whatsapp' && qt.step() === 'main-killed') {
    const { kills } = await fetch('/__web-process', { method: 'POST', body: JSON.stringify({ history: true }) })
      .then((r) => r.json());
    // From the kill to this point of the new document's scenario script.
    const recoveredMs = Date.now() - kills.at(-1).killedAt;
    qt.step('after-main');
    // No new bind: the lease and the loaded WhatsApp view outlived the ERP page's process.
    const shown = await show();
    const status = await assist();
    await qt.report('main-killed', { recoveredMs, shown, status, version: window.__QUORIN_DESKTOP_VERSION__ });

    // Two more kills within the minute of the first: the third crash leaves the view unloaded and
    // hidden until the page shows it again.
    events.length = 0;
    const upA = nextEvent(true, 30000);
    const killedA = await killWhatsapp();
    const second = { pid: killedA.pid, upAt: await upA, shown: await show() };
    const upB = nextEvent(true, 8000);
    const killedB = await killWhatsapp();
    const third = { pid: killedB.pid, upAt: await upB };
    const stalled = await assist();
    const stalledEvents = [...events];
    const upC = nextEvent(true, 30000);
    const reshow = await show();   // one more try: reloads the view
    const upMs = await upC;
    const shownAgain = await show();
    const status2 = await assist();
    await qt.report('whatsapp-stalled', { second, third, stalledEvents, stalled, reshow, upMs, shownAgain, status: status2 });
    qt.step('check-logins');
    location.href = '/login';
    return;
  }

  if (location.pathname === '/login' && qt.step() === 'check-logins') {
    const list = await qt.settle(logins.list());
    const read = await qt.settle(logins.read(addresses[0]));
    await qt.report('logins-after', { list, read: read.ok && read.value === 'secret-' + addresses[0] });
    await qt.report('done');
  }
})();
