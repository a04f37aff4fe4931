// The shell's defaults in the main view, driven by real X input: spell checking and its
// suggestions, zoom keys and Ctrl+wheel, the find bar, F5 (a page that handles it keeps it),
// Alt+Left, the link-address bubble and Ctrl+P's print dialog.
(async () => {
  if (location.pathname === '/' && qt.step() === '') {
    qt.step('defaults');
    location.href = '/defaults';
    return;
  }
  if (document.readyState === 'loading') await new Promise((r) => addEventListener('DOMContentLoaded', r));
  const { x11, sleep, report } = qt;
  const waitFor = async (test, ms = 10000) => {
    for (const until = Date.now() + ms; Date.now() < until; await sleep(100)) if (await test()) return true;
    return false;
  };
  const background = 'rgb(0, 0, 128)';
  document.body.style.cssText = `margin: 0; min-height: 100vh; background: ${background}; color: #fff`;
  const offset = () => JSON.parse(sessionStorage.getItem('qt-offset'));
  const screen = (x, y) => [x + offset()[0], y + offset()[1]];
  const step = qt.step();

  if (location.pathname === '/defaults' && step === 'defaults') {
    document.body.innerHTML = `<textarea id="text" spellcheck="true" style="position: absolute; left: 20px; top: 80px;
      width: 400px; height: 80px; font: 20px monospace; padding: 4px; border: 0; background: #fff; color: #000"></textarea>
      <p style="position: absolute; left: 20px; top: 200px; font: 20px sans-serif">a needle, a needle and a NEEDLE</p>
      <a id="link" href="/hover-target" style="position: absolute; left: 20px; top: 300px; font: 20px sans-serif; color: #ff0">hover me</a>`;
    const seen = await qt.screenOffset([700, 500]);
    if (!seen) return report('defaults-failed', { what: 'calibration' }).then(() => report('done'));
    sessionStorage.setItem('qt-offset', JSON.stringify(seen));
    const text = document.getElementById('text');
    const box = text.getBoundingClientRect();

    // A misspelt word is underlined (red dots under "helo", none under "world").
    await x11({ click: screen(box.x + 200, box.y + 40) });
    await x11({ type: 'helo world ' });
    const region = (x0, x1) => {
      const points = [];
      for (let y = box.y + 18; y <= box.y + 32; y += 1) for (let x = x0; x <= x1; x += 2) points.push(screen(box.x + x, y));
      return points;
    };
    const reddish = (pixels) => (pixels || []).filter((p) => {
      const [r, g, b] = (p.match(/\d+/g) || []).map(Number);
      return r > 150 && g < 120 && b < 120;
    }).length;
    const underlined = async () => reddish((await x11({ pixels: region(4, 54) })).pixels) > 0;
    const misspeltUnderlined = await waitFor(underlined);
    await x11({ screenshot: 'spelling.png' });
    const correctUnderlined = reddish((await x11({ pixels: region(64, 120) })).pixels) > 0;
    // The context menu's first suggestion replaces the word.
    const menuAt = screen(box.x + 60, box.y + box.height + 40);
    const menuArea = () => x11({ pixels: [menuAt] }).then((a) => a.pixels?.[0]);
    const noMenu = await menuArea();
    await x11({ xdotool: ['mousemove', ...screen(box.x + 20, box.y + 16), 'click', '3'] });
    const menuShown = await waitFor(async () => (await menuArea()) !== noMenu, 5000);
    await x11({ screenshot: 'suggestions.png' });
    await x11({ keys: 'Down Return' });
    const corrected = await waitFor(() => text.value !== 'helo world ', 3000);
    const afterSuggestion = text.value;

    // Zoom: the page's CSS width shrinks and comes back.
    const width = innerWidth;
    const zoomed = {};
    await x11({ keys: 'ctrl+plus' });
    zoomed.in = await waitFor(() => innerWidth < width);
    await x11({ keys: 'ctrl+0' });
    zoomed.reset = await waitFor(() => innerWidth === width);
    await x11({ keys: 'ctrl+minus' });
    zoomed.out = await waitFor(() => innerWidth > width);
    await x11({ keys: 'ctrl+0' });
    await waitFor(() => innerWidth === width);
    await x11({ xdotool: ['mousemove', ...screen(700, 500), 'keydown', 'ctrl', 'click', '4', 'keyup', 'ctrl'] });
    zoomed.wheel = await waitFor(() => innerWidth < width);
    await x11({ keys: 'ctrl+0' });
    zoomed.wheelReset = await waitFor(() => innerWidth === width);

    // Find: the bar takes the typing, Enter goes to the next match, Escape closes it.
    const before = text.value;
    await x11({ keys: 'ctrl+f' });
    await x11({ type: 'needle' });
    const found = await waitFor(() => String(getSelection()).toLowerCase() === 'needle');
    await x11({ screenshot: 'find-bar.png' });
    const typedIntoPage = text.value !== before;
    // Which of the three matches is selected, by its offset in the paragraph.
    const at = () => getSelection().anchorOffset;
    const matches = [at()];
    for (const key of ['Return', 'Return', 'shift+Return']) {
      const last = at();
      await x11({ keys: key });
      await waitFor(() => at() !== last, 3000);
      matches.push(at());
    }
    await x11({ keys: 'Escape' });
    // With the bar closed, typing reaches the page again.
    await x11({ click: screen(box.x + 200, box.y + 40) });
    await x11({ keys: 'End' });
    await x11({ type: 'x' });
    const typedAfterClose = await waitFor(() => text.value.endsWith('x'), 3000);

    // The link's address at the bottom-left while the pointer is on it.
    const corner = () => x11({ pixels: [screen(4, innerHeight - 6)] }).then((a) => a.pixels?.[0]);
    const plain = await corner();
    const link = document.getElementById('link').getBoundingClientRect();
    await x11({ xdotool: ['mousemove', ...screen(link.x + 10, link.y + 10)] });
    const bubbleShown = await waitFor(async () => (await corner()) !== plain);
    await x11({ screenshot: 'link-status.png' });
    await x11({ xdotool: ['mousemove', ...screen(700, 500)] });
    const bubbleHidden = await waitFor(async () => (await corner()) === plain);

    // A page that handles F5 keeps it: no reload, and the next key still arrives here.
    const kept = [];
    const keep = (e) => {
      if (e.key === 'F5') {
        kept.push(e.key);
        e.preventDefault();
      }
    };
    addEventListener('keydown', keep);
    await x11({ keys: 'F5 ctrl+plus' });
    const stillHere = await waitFor(() => innerWidth < width);
    await x11({ keys: 'ctrl+0' });
    await waitFor(() => innerWidth === width);
    removeEventListener('keydown', keep);
    await report('defaults-main', {
      misspeltUnderlined, correctUnderlined, menuShown, corrected, afterSuggestion, zoomed, found, matches, typedIntoPage, typedAfterClose,
      bubbleShown, bubbleHidden, kept, stillHere,
    });
    sessionStorage.setItem('qt-document', qt.documentId);
    qt.step('reload');
    await x11({ keys: 'F5' });
    return;
  }
  if (location.pathname === '/defaults' && step === 'reload') {
    await report('defaults-reloaded', { newDocument: sessionStorage.getItem('qt-document') !== qt.documentId });
    qt.step('back');
    location.href = '/second';
    return;
  }
  if (location.pathname === '/second' && step === 'back') {
    await x11({ click: screen(700, 500) });
    await x11({ keys: 'alt+Left' });
    return;
  }
  if (location.pathname === '/defaults' && step === 'back') {
    await report('defaults-back');
    qt.step('print');
    await x11({ click: screen(700, 500) });
    await x11({ keys: 'ctrl+p' });
    const printDialog = await waitFor(async () => (await x11({ window: 'Print' })).windows > 0);
    await report('defaults-print', { printDialog });
    await report('done');
  }
})();
