// Hand-offs to the default handler: scripted ones within the rate limit, a pop-up's own, and a
// clicked link's redirect. Each part runs in a main document of its own, with at most three.
(async () => {
  const other = (path) => `https://other.example/${path}`;
  if (location.pathname === '/handoff-popup') {
    // The pop-up's own requests: its own top-level document, then a window.
    await qt.sleep(200);
    location.href = other('popup-left');
    await qt.sleep(1000);
    window.open(other('popup-opened'));
    await qt.sleep(1000);
    window.opener?.postMessage('popup-done', location.origin);
    window.close();
    return;
  }
  if (location.pathname !== '/') return;
  await qt.sleep(200);
  const step = qt.step();
  const next = async (name) => {
    await qt.sleep(700);  // past the rate limit
    qt.step(name);
    location.href = `/?${name}`;
  };
  if (step === '') {
    // Two scripted requests within half a second, of each way to the hook: one goes out, and
    // whichever is decided first.
    location.href = other('scripted-nav');
    await qt.sleep(100);
    window.open(other('scripted-open'));
    await qt.sleep(700);
    location.href = 'mailto:first@other.example';
    await qt.sleep(100);
    location.href = 'mailto:second@other.example';
    return next('popup');
  }
  if (step === 'popup') {
    const done = new Promise((resolve) => addEventListener('message', (e) => e.data === 'popup-done' && resolve(true)));
    window.open('/handoff-popup');
    await qt.report('popup', { done: await Promise.race([done, qt.sleep(20000).then(() => false)]) });
    return next('calibrate');
  }
  if (step === 'calibrate') {
    // In a document of its own: the page a click lands on may open windows as the user's for a while.
    sessionStorage.setItem('qt-offset', JSON.stringify(await qt.screenOffset([900, 600])));
    return next('click');
  }
  if (step === 'click') {
    const offset = JSON.parse(sessionStorage.getItem('qt-offset'));
    const link = Object.assign(document.createElement('a'), { href: '/redirect-other', textContent: 'redirected' });
    link.style.cssText = 'position: fixed; left: 100px; top: 200px; width: 300px; height: 100px; display: block';
    document.body.append(link);
    await qt.sleep(300);
    // A scripted hand-off just before the click spends the rate limit: only a gesture gets past it.
    window.open('mailto:tick@other.example');
    // The navigation the click starts stops this page's own requests, the click's answer among them.
    if (offset) await qt.x11({ click: [250 + offset[0], 250 + offset[1]] }).catch(() => {});
    await qt.until(async () => (await qt.handoffs()).includes(other('page')), { ms: 20000 });
    await qt.report('clicked', { calibrated: Boolean(offset), path: location.pathname });
    await qt.report('done');
  }
})();
