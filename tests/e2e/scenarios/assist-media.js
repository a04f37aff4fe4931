// Voice and video media of a stand-in chat read through the real binary: the voice player made
// off the document on a real play click, read whole; the 20 MiB video read in 6 MiB slices.
// The ERP page reports SHA-256 digests of what it received.
(async () => {
  if (location.pathname === '/' && qt.step() === '') {
    qt.step('media');
    location.href = '/whatsapp';
    return;
  }
  if (location.pathname !== '/whatsapp' || qt.step() !== 'media') return;
  const native = window.__QUORIN_WHATSAPP_NATIVE__;
  const fail = async (what, detail) => {
    await qt.report('media-failed', { what, detail });
    await qt.report('done');
  };
  const rect = { x: 0, y: 48, width: 1000, height: 640 };
  const opened = await qt.openChat('media', rect);
  if (!opened.ok) return fail('open', opened);

  const board = async (key) => {
    for (let i = 0; i < 150; ++i) {
      const answer = await (await fetch('https://web.whatsapp.com/__media/board/' + key)).json();
      if (answer.value) return answer.value;
      await qt.sleep(100);
    }
    return null;
  };
  const layout = await board('media-layout');
  if (!layout) return fail('media-layout', null);

  const assist = (action, data = {}) => qt.settle(native.assist(action, data));
  // Polls until the action's status is no longer "loading"; counts the calls.
  const settled = async (action, data) => {
    for (let calls = 1; calls <= 400; ++calls) {
      const answer = await assist(action, data);
      if (!answer.ok || answer.value.status !== 'loading') return { ...answer, calls };
      await qt.sleep(25);
    }
    return { ok: false, error: 'still loading' };
  };
  const bytesOf = (base64) => {
    const binary = atob(base64);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  };
  const sha = async (bytes) =>
    [...new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))].map((b) => b.toString(16).padStart(2, '0')).join('');

  // Where the page is on the screen: a real click on the page outside the pane tells the offset.
  const { x11 } = qt;
  const offset = await qt.screenOffset([1150, 400]);
  if (!offset) return fail('calibration', null);
  const screen = ([x, y]) => [Math.round(rect.x + x + offset[0]), Math.round(rect.y + y + offset[1])];

  const first = await assist('snapshot', { observeAudio: true, language: 'zh' });
  if (!first.ok) return fail('snapshot', first);
  const { key } = first.value;
  const entry = (snapshot, kind) => snapshot.value.messages.find((m) => m.kind === kind);
  const voiceId = entry(first, 'audio').id;
  const videoId = entry(first, 'video').id;
  const before = { voiceReady: entry(first, 'audio').ready, videoReady: entry(first, 'video').ready,
                   voiceRead: (await assist('audio', { key, id: voiceId })).value };

  await x11({ click: screen(layout.play) });
  let voiceReady = false;
  for (let i = 0; i < 50 && !voiceReady; ++i) {
    const now = await assist('snapshot', { observeAudio: true, language: 'zh' });
    voiceReady = now.ok && entry(now, 'audio').ready === true;
    if (!voiceReady) await qt.sleep(100);
  }
  const voice = await settled('audio', { key, id: voiceId });
  const voiceResult = voice.ok && voice.value.status === 'ready'
    ? { status: 'ready', bytes: bytesOf(voice.value.audio).length, sha: await sha(bytesOf(voice.value.audio)) }
    : voice;
  const again = (await assist('audio', { key, id: voiceId })).value;

  const large = await settled('audio', { key, id: videoId });
  if (!large.ok || large.value.status !== 'large-video') return fail('large-video', large);
  const slices = [];
  const parts = [];
  for (let offset = 0; offset < large.value.size;) {
    const slice = await settled('video-chunk', { key, id: videoId, text: String(offset) });
    if (!slice.ok || slice.value.status !== 'ready') return fail('slice', { offset, slice });
    parts.push(bytesOf(slice.value.audio));
    slices.push({ offset, size: slice.value.size, characters: slice.value.audio.length,
                  resultBytes: JSON.stringify(slice.value).length });
    offset += slice.value.size;
  }
  const whole = new Uint8Array(large.value.size);
  let at = 0;
  for (const part of parts) whole.set(part, at), (at += part.length);
  const past = (await assist('video-chunk', { key, id: videoId, text: String(large.value.size) })).value;

  await qt.report('media-read', { before, voiceReady, voice: voiceResult, again, large: large.value, slices,
                                  videoSha: await sha(whole), past });
  await qt.report('done');
})();
