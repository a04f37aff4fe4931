// Reading a 20 MiB video in 6 MiB slices end to end (ERP page -> native -> assist script in the
// WhatsApp page -> native -> ERP page, polling until each slice is in), against the WhatsApp
// page's own fetch() + readAsDataURL of the same blob, in the same run. Each round reads a
// message the previous round did not, so every round fetches the blob again, as the floor does.
(async () => {
  if (location.pathname === '/' && qt.step() === '') {
    qt.step('bench');
    location.href = '/whatsapp';
    return;
  }
  if (location.pathname !== '/whatsapp' || qt.step() !== 'bench') return;
  const native = window.__QUORIN_WHATSAPP_NATIVE__;
  const fail = async (what, detail) => {
    await qt.report('media-bench-failed', { what, detail });
    await qt.report('done');
  };
  const opened = await qt.openChat('media');
  if (!opened.ok) return fail('open', opened);
  const board = async (key) => {
    for (let i = 0; i < 600; ++i) {
      const answer = await (await fetch('https://web.whatsapp.com/__media/board/' + key)).json();
      if (answer.value) return answer.value;
      await qt.sleep(100);
    }
    return null;
  };
  if (!(await board('media-layout'))) return fail('media-layout', null);

  const first = await native.assist('snapshot', { observeAudio: true, language: 'zh' });
  const { key } = first;
  const videos = first.messages.filter((m) => m.kind === 'video').map((m) => m.id);
  if (videos.length !== 2) return fail('videos', first);

  const rounds = 6;  // the first of each kind is a warm-up
  // One whole read: the time, the calls made, and the time spent in the calls that brought data.
  const readVideo = async (id) => {
    const start = performance.now();
    let calls = 0;
    let dataMs = 0;
    const poll = async (action, text) => {
      for (;;) {
        const before = performance.now();
        const answer = await native.assist(action, { key, id, text });
        calls += 1;
        if (answer.status !== 'loading') {
          if (answer.audio) dataMs += performance.now() - before;
          return answer;
        }
      }
    };
    const large = await poll('audio', '');
    if (large.status !== 'large-video') throw new Error('audio: ' + large.status);
    let characters = 0;
    for (let offset = 0; offset < large.size;) {
      const slice = await poll('video-chunk', String(offset));
      if (slice.status !== 'ready') throw new Error('video-chunk: ' + slice.status);
      characters += slice.audio.length;
      offset += slice.size;
    }
    return { ms: performance.now() - start, calls, dataMs, characters };
  };

  await qt.whatsapp({ do: 'media-floor', rounds });
  const floor = await board('media-floor');
  if (!floor) return fail('media-floor', null);

  const reads = [];
  try {
    for (let round = 0; round < rounds; ++round) reads.push(await readVideo(videos[round % 2]));
  } catch (error) {
    return fail('read', String(error));
  }
  await qt.report('media-bench', { floor, reads });
  await qt.report('done');
})();
