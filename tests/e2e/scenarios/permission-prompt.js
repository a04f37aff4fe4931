// The WhatsApp view's permission prompt: a stand-in chat asks for notifications and then the
// microphone when its banner is clicked; the prompt's "允许" and "阻止" are clicked, and after a
// reload the same requests are answered from what the user chose, with no prompt. The allowed
// page's notifications reach the desktop's notification service.
(async () => {
  if (location.pathname === '/' && qt.step() === '') {
    qt.step('permissions');
    location.href = '/whatsapp';
    return;
  }
  if (location.pathname !== '/whatsapp' || qt.step() !== 'permissions') return;
  const native = window.__QUORIN_WHATSAPP_NATIVE__;
  const { x11 } = qt;
  const rect = { x: 0, y: 48, width: 1000, height: 640 };
  const opened = await qt.openChat('permissions', rect);
  if (!opened.ok) {
    await qt.report('permissions-failed', opened);
    return qt.report('done');
  }
  const offset = await qt.screenOffset([40, 720]);
  const [dx, dy] = offset ?? [0, 0];
  // The prompt is a bar across the window's top: 44 px high, "允许" (80 px wide) 12 px from the
  // right end, "阻止" 8 px left of it. The stand-in's banner is at (320, 70) of its page, 300 x 40.
  const allow = [innerWidth - 12 - 40 + dx, 22 + dy];
  const block = [innerWidth - 12 - 80 - 8 - 40 + dx, 22 + dy];
  const banner = [rect.x + 470 + dx, rect.y + 90 + dy];
  const barColour = 'srgb(255,248,225)';
  const barShown = async () => (await x11({ pixels: [[innerWidth / 2 + dx, 4 + dy]] })).pixels?.[0] === barColour;
  const waitFor = async (test, ms = 10000) => {
    for (const until = Date.now() + ms; Date.now() < until; await qt.sleep(200)) if (await test()) return true;
    return false;
  };
  // The answers the stand-in shows as messages, oldest first.
  const shown = async (pattern) => {
    const snapshot = await qt.settle(native.assist('snapshot', { observeAudio: false, language: 'zh' }));
    if (!snapshot.ok) return [];
    return snapshot.value.messages.map((m) => m.body).filter((b) => pattern.test(b)).reverse();
  };
  const answers = () => shown(/^(notifications|microphone):/);
  const answered = (count) => waitFor(async () => (await answers()).length >= count);

  const atLoad = await shown(/^permission at load:/);
  await qt.sleep(500);
  await x11({ click: banner });
  const notificationsAsked = await waitFor(barShown);
  await x11({ click: allow });
  const notificationsAnswered = await answered(1);
  const microphoneAsked = await waitFor(barShown);
  await x11({ click: block });
  const microphoneAnswered = await answered(2);
  const first = await answers();
  const barGone = await waitFor(async () => !(await barShown()), 3000);

  const loaded = qt.nextLoad();
  for (let tries = 0; tries < 50; tries += 1) {
    if (((await qt.whatsapp({ do: 'navigate', path: '/chat/permissions' }).catch(() => ({}))).listeners || 0) > 0) break;
    await qt.sleep(200);
  }
  const reloaded = await loaded;
  await qt.settle(native.layout({ action: 'show', ...rect }));
  await qt.sleep(500);
  await x11({ click: banner });
  const reanswered = await answered(2);
  const again = await answers();
  const barAgain = await barShown();
  await waitFor(async () => (await shown(/^notification:/)).length > 0, 5000);
  const notificationEvents = await shown(/^notification:/);
  await qt.report('permission-prompt', {
    calibrated: !!offset, atLoad, notificationsAsked, notificationsAnswered, microphoneAsked, microphoneAnswered, first, barGone,
    reloaded, reanswered, again, barAgain, notificationEvents,
  });
  await qt.report('done');
})();
