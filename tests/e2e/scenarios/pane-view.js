// The WhatsApp view as the ERP page sees it: cover holes on screen and under the mouse, reload,
// per-profile storage, what the view refuses to open, and the assist call.
(async () => {
  const native = window.__QUORIN_WHATSAPP_NATIVE__;
  if (location.pathname === '/' && qt.step() === '') {
    qt.step('pane');
    location.href = '/whatsapp';
    return;
  }
  if (location.pathname !== '/whatsapp' || qt.step() !== 'pane') return;
  if (document.readyState === 'loading') await new Promise((r) => addEventListener('DOMContentLoaded', r));

  // The page: one flat colour, the cover areas in another, every click reported.
  const pageColour = 'rgb(0, 0, 255)';
  const coverColour = 'rgb(255, 0, 255)';
  const rect = { x: 100, y: 80, width: 800, height: 500 };
  const covers = [[20, 20, 200, 120], [500, 300, 250, 150]];
  document.body.innerHTML = '';
  document.body.style.cssText = `margin: 0; min-height: 100vh; background: ${pageColour}`;
  for (const [cx, cy, cw, ch] of covers) {
    const cover = document.createElement('div');
    cover.style.cssText = `position: absolute; left: ${rect.x + cx}px; top: ${rect.y + cy}px;
      width: ${cw}px; height: ${ch}px; background: ${coverColour}`;
    document.body.append(cover);
  }
  let clicked = null;
  addEventListener('click', (e) => {
    qt.report('erp-click', { x: e.clientX, y: e.clientY });
    clicked?.({ x: e.clientX, y: e.clientY });
  });

  const loadEvents = [];
  const waiters = [];
  addEventListener('quorin-whatsapp-load', (e) => {
    loadEvents.push(e.detail);
    for (const waiter of waiters.splice(0)) waiter(e.detail);
  });
  // Resolves with true once an event with `detail` arrives, false after 20 s.
  const loadEvent = (detail) => new Promise((resolve) => {
    const wait = (got) => (got === detail ? resolve(true) : waiters.push(wait));
    waiters.push(wait);
    setTimeout(() => resolve(false), 20000);
  });
  const show = () => qt.settle(native.layout({ action: 'show', ...rect, covers }));
  const assist = (action, data = {}) => qt.settle(native.assist(action, data));
  const { x11 } = qt;
  const command = async (request) => {
    for (let i = 0; i < 50; ++i) {
      const answer = await fetch('https://web.whatsapp.com/__e2e/command', { method: 'POST', body: JSON.stringify(request) })
        .then((r) => r.json(), () => ({ listeners: 0 }));
      if (answer.listeners > 0) return answer.listeners;
      await qt.sleep(200);
    }
    return 0;
  };

  await qt.sleep(300);
  const ticketA = '0123456789abcdef'.repeat(4);
  const ticketB = 'fedcba9876543210'.repeat(4);
  const boundA = await qt.settle(native.bind(ticketA));
  if (!boundA.ok && / is not available in this build$/.test(boundA.error)) {
    await qt.report('pane-unwired');
    return qt.report('done');
  }
  // With a lease but no view yet.
  const noView = await assist('login-status');

  const loaded = loadEvent(true);
  const first = await show();
  const firstLoad = await loaded;
  const second = await show();

  // Screen coordinates of the page: a click on the page outside the pane tells the offset.
  const calibrated = new Promise((resolve) => (clicked = resolve));
  const probeAt = [40, 720];
  await x11({ click: probeAt });
  const seen = await Promise.race([calibrated, qt.sleep(5000).then(() => null)]);
  const dx = seen ? probeAt[0] - seen.x : 0;
  const dy = seen ? probeAt[1] - seen.y : 0;
  const screen = ([x, y]) => [x + dx, y + dy];
  const points = {
    hole1: [rect.x + 120, rect.y + 80],
    hole2: [rect.x + 625, rect.y + 375],
    view: [rect.x + 400, rect.y + 250],
    page: [1000, 300],
    // The pane's edges, inside and just outside (it spans 100..899 by 80..579).
    top: [500, 80], above: [500, 79], bottom: [500, 579], below: [500, 580],
    left: [100, 300], leftOut: [99, 300], right: [899, 300], rightOut: [900, 300],
  };
  const pixels = async () => {
    const names = Object.keys(points);
    const answer = await x11({ pixels: names.map((n) => screen(points[n])) });
    return Object.fromEntries(names.map((n, i) => [n, (answer.pixels || [])[i] || answer.error]));
  };
  // Painting follows the placement on the UI thread: look until the view shows (or give up).
  const settledPixels = async (viewWanted) => {
    let now;
    for (let i = 0; i < 40; ++i) {
      now = await pixels();
      if (viewWanted(now.view)) break;
      await qt.sleep(250);
    }
    return now;
  };
  const viewColour = 'srgb(239,234,226)';
  const shownPixels = await settledPixels((p) => p === viewColour);
  const erpClicked = new Promise((resolve) => (clicked = resolve));
  await x11({ click: screen(points.hole1) });
  const holeClick = await Promise.race([erpClicked, qt.sleep(5000).then(() => null)]);
  clicked = null;
  await x11({ click: screen(points.view) });
  await qt.reported('whatsapp-click', 1, 15000);  // the WhatsApp page reports its click itself
  const loginStatus = await assist('login-status');
  await qt.report('pane-view-shown', { boundA, noView, first, firstLoad, second, offset: [dx, dy], calibrated: !!seen,
    points, shownPixels, holeClick, loginStatus });

  // Another site, inside the view: neither a link nor window.open goes anywhere.
  // (window.open first: a refused navigation may drop the stand-in's command stream.)
  const eventsBeforeRefusals = loadEvents.length;
  const openListeners = await command({ do: 'open' });
  const button = screen([rect.x + 360, rect.y + 420]);  // the stand-in's window.open button
  for (let i = 0; i < 40; ++i) {
    if ((await x11({ pixels: [button] })).pixels?.[0] !== viewColour) break;
    await qt.sleep(250);
  }
  await x11({ click: button });
  const linkListeners = await command({ do: 'link' });
  // The stand-in reports what its window.open returned, and where it is 1.5 s after its link.
  await qt.reported('whatsapp-open', 1, 15000);
  await qt.reported('whatsapp-link', 1, 15000);
  await qt.report('pane-view-refusals', { linkListeners, openListeners, refusalEvents: loadEvents.slice(eventsBeforeRefusals) });

  // Reload: answered false, hidden at once, the events go false then true.
  const reloadEventsFrom = loadEvents.length;
  const reloaded = loadEvent(true);
  const reload = await qt.settle(native.layout({ action: 'reload' }));
  const reloadLoad = await reloaded;
  const hiddenPixels = await settledPixels((p) => p !== viewColour);
  const reloadEvents = loadEvents.slice(reloadEventsFrom);
  const afterReload = await show();
  const reshownPixels = await settledPixels((p) => p === viewColour);
  await qt.report('pane-view-reload', { reload, reloadLoad, reloadEvents, hiddenPixels, afterReload, reshownPixels });

  // Profiles: B gets a new view over its own storage; A again finds what A stored.
  const views = [];
  for (const [name, ticket] of [['B', ticketB], ['A', ticketA]]) {
    const storageReports = (await qt.reports('whatsapp-storage')).length;
    const bound = await qt.settle(native.bind(ticket));
    const done = loadEvent(true);
    const shown = await show();
    const load = await done;
    await qt.until(async () => (await qt.reports('whatsapp-storage')).length > storageReports, { ms: 15000 });
    views.push({ name, bound, shown, load });
  }
  await qt.report('pane-view-profiles', { views });

  // The result bound through the real path: a result text of exactly 12 MiB passes, one byte more does not.
  const limit = 12 * 1024 * 1024;
  const sized = async (size, until) => {
    await command({ do: 'result', size });
    let answer;
    for (let i = 0; i < 50; ++i) {
      answer = await assist('logout-status');
      if (until(answer)) break;
      await qt.sleep(200);
    }
    return answer.ok ? { ok: true, length: JSON.stringify(answer.value).length } : answer;
  };
  const atLimit = await sized(limit, (a) => a.ok && a.value.status.length === limit - 13);
  const overLimit = await sized(limit + 1, (a) => !a.ok);
  await qt.report('pane-view-result-limit', { atLimit, overLimit });
  await qt.report('done');
})();
