// Attachments and voice notes through the real assist script in the WhatsApp view: both attach
// paths, then an MP3 staged as a voice note, followed to "voice-preview", sent with a click on
// WhatsApp's send button and acknowledged in a later snapshot. The voice note runs twice: with a
// recorder that makes its audio engine in getUserMedia's callback, and in a page whose audio
// engines wait for a gesture (its gesture path, the button double-clicked). A third run is
// cancelled while WhatsApp has not yet asked for the microphone, and asks late.
(async () => {
  if (location.pathname === '/' && qt.step() === '') {
    qt.step('voice');
    location.href = '/whatsapp';
    return;
  }
  if (location.pathname !== '/whatsapp' || qt.step() !== 'voice') return;
  const native = window.__QUORIN_WHATSAPP_NATIVE__;
  const assist = (action, data = {}) => qt.settle(native.assist(action, data));
  const { x11 } = qt;
  const base64 = (bytes) => {
    let binary = '';
    for (let at = 0; at < bytes.length; at += 0x8000) binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
    return btoa(binary);
  };

  // The stand-in chat fills the pane; its footer (62 px high) spans the view's bottom edge.
  const rect = { x: 0, y: 48, width: 1000, height: 640 };
  const opened = await qt.openChat('voice?engine=stream', rect);
  if (!opened.ok) {
    await qt.report('voice-failed', opened);
    return qt.report('done');
  }

  // Screen coordinates of the page: a click on the page below the pane tells the offset.
  const offset = await qt.screenOffset([40, 720]);
  const [dx, dy] = offset ?? [0, 0];
  // A point of the WhatsApp page, on the screen.
  const screen = ([x, y]) => [rect.x + x + dx, rect.y + y + dy];
  const footerTop = rect.height - 62;
  // The gesture button sits above the footer's right end (12 px in); the recorder's send button
  // is 40 x 40, 16 px from the right and 11 px below the footer's top.
  const gesturePoint = [rect.width - 12 - 40, footerTop - 14];
  const sendPoint = [rect.width - 16 - 20, footerTop + 11 + 20];
  const clipSeconds = 3;
  const mp3 = new Uint8Array(await (await fetch(`/__tone.mp3?seconds=${clipSeconds}&hz=440`)).arrayBuffer());

  async function voiceNote(id, key) {
    const started = await assist('prepare-voice-note', {
      key, id, file: { name: 'tone.mp3', type: 'audio/mpeg', data: base64(mp3) },
    });
    // Follow the run; a gesture phase gets the user's click on the gesture button.
    const trail = [];
    let last = null;
    let gestureClicks = 0;
    const until = Date.now() + 45000;
    while (Date.now() < until) {
      last = await assist('voice-attachment-status', { key, id });
      const state = last.ok ? last.value : {};
      const step = `${state.status}/${state.phase}/${state.seconds}`;
      if (trail[trail.length - 1] !== step) trail.push(step);
      if (state.status !== 'pending') break;
      if (state.phase === 'gesture' && gestureClicks === 0) {
        gestureClicks += 1;
        await qt.sleep(300);  // painted
        await x11({ click: screen(gesturePoint), repeat: 2 });
      }
      await qt.sleep(150);
    }
    // Send from the review, then wait for the receipt in the snapshots.
    let sent = null;
    if (last && last.ok && last.value.status === 'voice-preview') {
      await qt.sleep(300);
      await x11({ click: screen(sendPoint) });
      for (let i = 0; i < 50 && !sent; ++i) {
        const later = await assist('snapshot', { observeAudio: false, language: 'zh' });
        if (later.ok && later.value.voiceSentId) sent = later.value;
        else await qt.sleep(200);
      }
    }
    return {
      started, trail, last, gestureClicks,
      voiceSentId: sent ? sent.voiceSentId : null,
      voiceMessages: sent ? sent.messages.filter((m) => m.kind === 'audio').map((m) => m.direction) : [],
    };
  }

  // The user has been using the chat: a click in the conversation (where web apps unlock audio).
  // The gesture round goes without, so its only press is the one on the gesture button.
  const useChat = async (press) => {
    if (press) await x11({ click: screen([650, 300]) });
    await qt.sleep(300);
    const snapshot = await assist('snapshot', { observeAudio: false, language: 'zh' });
    return snapshot.ok ? snapshot.value.key : '';
  };

  let key = await useChat(true);
  const text = 'Price list 2026: 500 units, FOB Ningbo.';
  const file = (name) => ({ name, type: 'text/plain', data: btoa(text) });
  const attachInput = await assist('attach', { key, file: file('price-list.txt') });
  const attachDrop = await assist('attach', { key, file: file('terms.txt') });
  // The recorder's analysis of the take and the run's end are reported by the WhatsApp page.
  const reportedBy = (href) => Promise.all(['recorder-take', 'voice-ended'].map((name) =>
    qt.until(async () => (await qt.reports(name)).some((r) => r.href === 'https://web.whatsapp.com' + href), { ms: 15000 })));
  const plain = await voiceNote('voice-e2e-plain', key);
  await reportedBy('/chat/voice?engine=stream');

  const reopen = async (path) => {
    const loaded = qt.nextLoad();
    for (let tries = 0; tries < 50; tries += 1) {
      if (((await qt.whatsapp({ do: 'navigate', path }).catch(() => ({}))).listeners || 0) > 0) break;
      await qt.sleep(200);
    }
    const reloaded = await loaded;
    await qt.settle(native.layout({ action: 'show', ...rect }));
    return reloaded;
  };
  const reloaded = await reopen('/chat/voice?gesture=1');
  key = await useChat(false);
  const gesture = await voiceNote('voice-e2e-gesture', key);
  await reportedBy('/chat/voice?gesture=1');

  // Cancelled while waiting for WhatsApp; the recorder asks 2.5 s after its record press.
  const lateHref = 'https://web.whatsapp.com/chat/voice?ask=late';
  const lateReloaded = await reopen('/chat/voice?ask=late');
  key = await useChat(true);
  const late = { trail: [] };
  late.started = await assist('prepare-voice-note', {
    key, id: 'voice-e2e-late', file: { name: 'tone.mp3', type: 'audio/mpeg', data: base64(mp3) },
  });
  for (const until = Date.now() + 20000; Date.now() < until;) {
    const now = await assist('voice-attachment-status', { key, id: 'voice-e2e-late' });
    const state = now.ok ? now.value : {};
    late.trail.push(`${state.status}/${state.phase}`);
    if (state.status !== 'pending') break;
    if (state.phase === 'waiting') {
      late.cancelled = await assist('voice-attachment-status', { key, id: 'voice-e2e-late', text: 'cancel' });
      break;
    }
    await qt.sleep(50);
  }
  // The recorder's late request and its outcome, as the page reported it.
  for (const until = Date.now() + 20000; Date.now() < until && !late.request;) {
    const reports = (await (await fetch('/__reports')).text()).split('\n').filter(Boolean).map((line) => JSON.parse(line));
    late.request = reports.find((r) => r.name === 'recorder-request' && r.href === lateHref);
    if (!late.request) await qt.sleep(200);
  }

  await qt.report('voice-run', {
    calibrated: !!offset, key, attachInput, attachDrop, clipSeconds, plain, reloaded, gesture, lateReloaded, late,
  });
  await qt.report('done');
})();
