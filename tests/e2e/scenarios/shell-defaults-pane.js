// The shell's defaults in the WhatsApp view, driven by real X input: a misspelt word in the
// composer is underlined, Ctrl+plus and Ctrl+0 zoom its content while the pane stays in place, and
// F5 reloads it the way the view command's "reload" does.
(async () => {
  if (location.pathname === '/' && qt.step() === '') {
    qt.step('pane-defaults');
    location.href = '/whatsapp';
    return;
  }
  if (location.pathname !== '/whatsapp' || qt.step() !== 'pane-defaults') return;
  if (document.readyState === 'loading') await new Promise((r) => addEventListener('DOMContentLoaded', r));
  const { x11, sleep, report } = qt;
  const native = window.__QUORIN_WHATSAPP_NATIVE__;
  const waitFor = async (test, ms = 10000) => {
    for (const until = Date.now() + ms; Date.now() < until; await sleep(100)) if (await test()) return true;
    return false;
  };
  document.body.innerHTML = '';
  document.body.style.cssText = 'margin: 0; min-height: 100vh; background: rgb(0, 0, 128)';
  const loadEvents = [];
  addEventListener('quorin-whatsapp-load', (e) => loadEvents.push(e.detail));
  const rect = { x: 0, y: 48, width: 1000, height: 640 };
  const opened = await qt.openChat('basic', rect);
  if (!opened.ok) return report('pane-defaults-failed', opened).then(() => report('done'));
  const offset = await qt.screenOffset([1200, 720]);
  if (!offset) return report('pane-defaults-failed', { what: 'calibration' }).then(() => report('done'));
  const screen = (x, y) => [rect.x + x + offset[0], rect.y + y + offset[1]];

  // What the stand-in page measures, read back from the reports.
  let seen = 0;
  const measure = async (selector) => {
    await qt.whatsapp({ do: 'measure', selector });
    let found = null;
    await waitFor(async () => {
      const all = (await (await fetch('/__reports')).text()).split('\n').filter(Boolean).map((l) => JSON.parse(l));
      const mine = all.filter((r) => r.name === 'whatsapp-measure');
      if (mine.length > seen) found = mine[mine.length - 1];
      return !!found;
    });
    seen += found ? 1 : 0;
    return found;
  };
  const composer = '[contenteditable="true"]';
  const before = await measure(composer);
  if (!before?.box) return report('pane-defaults-failed', { what: 'composer', before }).then(() => report('done'));
  const box = before.box;

  // Spelling in the composer.
  await x11({ click: screen(box.x + 10, box.y + box.height / 2) });
  await waitFor(async () => (await measure(composer))?.focused);
  await x11({ type: 'helo world ' });
  const typed = (await measure(composer))?.text;
  const reddish = (pixels) => (pixels || []).filter((p) => {
    const [r, g, b] = (p.match(/\d+/g) || []).map(Number);
    return r > 150 && g < 120 && b < 120;
  }).length;
  const region = [];
  for (let y = box.y - 4; y <= box.y + box.height + 8; y += 1) for (let x = 0; x <= 50; x += 2) region.push(screen(box.x + x, y));
  const underlined = await waitFor(async () => reddish((await x11({ pixels: region })).pixels) > 0);
  await x11({ screenshot: 'pane-spelling.png' });

  // Zoom: the page inside zooms, the pane's edges stay where they were.
  const edges = () => x11({ pixels: [screen(rect.width - 3, 300), screen(rect.width + 3, 300), screen(300, rect.height + 3)] })
    .then((a) => a.pixels);
  const edgesBefore = await edges();
  await x11({ keys: 'ctrl+plus' });
  let zoomedIn = false;
  await waitFor(async () => (zoomedIn = (await measure(composer))?.innerWidth < before.innerWidth));
  const edgesZoomed = await edges();
  await x11({ keys: 'ctrl+0' });
  let restored = false;
  await waitFor(async () => (restored = (await measure(composer))?.innerWidth === before.innerWidth));

  // F5 in the view: `loaded` goes false, the view is hidden and loads again; the ERP page hears
  // both load events and shows it again.
  loadEvents.length = 0;
  await x11({ click: screen(500, 100) });
  await x11({ keys: 'F5' });
  const reloaded = await waitFor(() => loadEvents.includes(true), 20000);
  const shownAgain = await qt.settle(native.layout({ action: 'show', ...rect }));
  await report('pane-defaults', {
    typed, underlined, zoomedIn, restored, edgesBefore, edgesZoomed, loadEvents: [...loadEvents], reloaded,
    shownAgain: shownAgain.value,
  });
  await report('done');
})();
