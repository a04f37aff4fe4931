// Voice and video media: the playback watch, whole reads, and large videos in slices. The media
// are made in the page as blobs (tests/fixtures/whatsapp/media.mjs); clicks are trusted ones.

import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { describe, test } from 'node:test';
import { cdpEvaluate, fixtureText, withBrowser, WHATSAPP_ORIGIN } from './support/browser.mjs';
import { assist, read, snapshot, withPage } from './assist-support.mjs';
import { chatPage, messageRow, videoInner, viewOnceInner, voiceInner } from '../fixtures/whatsapp/chat.mjs';
import { patternBytes, wavBytes } from '../fixtures/whatsapp/media.mjs';

const handle = withBrowser();
const KEY = '8613800138000@c.us|Alice';
const wire = (id, out = false) => `${out}_8613800138000@c.us_${id}`;
const MiB = 1024 * 1024;
const routes = {
  [`${WHATSAPP_ORIGIN}/__fixtures/whatsapp/media.mjs`]: { body: fixtureText('whatsapp/media.mjs') },
};
const options = { routes, viewport: { width: 1280, height: 1600 } };

const sha = (bytes) => createHash('sha256').update(bytes).digest('hex');
const shaOfBase64 = (text) => sha(Buffer.from(text, 'base64'));

// Makes the page's media: `media` maps a selector to [kind, bytes expression, type]:
//   "element"  an <audio>/<video> of that kind inside the selected element, its src the blob URL
//   "player"   clicking the selected element plays an <audio>/<video> that never joins the document
// Also keeps the page's own play() in window.__pagePlay and counts readAsDataURL calls.
function makeMedia(page, media) {
  return cdpEvaluate(
    page,
    `(async () => {
      const { patternBytes, wavBytes } = await import('/__fixtures/whatsapp/media.mjs');
      window.__pagePlay = HTMLMediaElement.prototype.play;
      window.__reads = 0;
      const readAsDataURL = FileReader.prototype.readAsDataURL;
      FileReader.prototype.readAsDataURL = function (...rest) { window.__reads += 1; return readAsDataURL.apply(this, rest); };
      window.__urls = {};
      for (const [selector, [how, kind, bytes, type]] of Object.entries(${JSON.stringify(media)})) {
        const url = URL.createObjectURL(new Blob([eval(bytes)], { type }));
        window.__urls[selector] = url;
        const target = document.querySelector(selector);
        if (how === 'element') {
          const element = document.createElement(kind);
          element.src = url;
          target.append(element);
        } else {
          target.addEventListener('click', () => {
            const element = document.createElement(kind);
            element.src = url;
            element.muted = true;
            element.play().catch(() => {});
          });
        }
      }
      return Object.keys(window.__urls).length;
    })()`,
  );
}

// Calls the action until it is no longer loading.
async function settled(page, members) {
  for (let tries = 0; tries < 200; tries += 1) {
    const result = await assist(page, { key: KEY, ...members });
    if (result.status !== 'loading') return result;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  throw new Error(`still loading: ${JSON.stringify(members)}`);
}

const capture = (page) =>
  read(page, `({ armed: typeof window.__velmarVoicePlayback.stop === 'function',
                 wrapped: HTMLMediaElement.prototype.play !== window.__pagePlay,
                 sources: [...window.__velmarVoicePlayback.sources.keys()],
                 videos: [...window.__velmarVoicePlayback.videos.keys()] })`);

describe('audio', () => {
  const rows = [
    messageRow({ wireId: wire('TEXTROW001'), text: 'hello' }),
    messageRow({ wireId: wire('VOICEWAV01'), inner: voiceInner() }),
    messageRow({ wireId: wire('VOICEBIG01'), inner: voiceInner() }),
    messageRow({ wireId: wire('VOICEFRGN1'), inner: voiceInner({ audioSrc: 'blob:https://evil.example/0f3c9a4e' }) }),
    messageRow({ wireId: wire('VIDEOSML01'), inner: videoInner() }),
    messageRow({ wireId: wire('VOICEEMPTY'), inner: voiceInner() }),
  ];
  const media = {
    '[data-id$="VOICEWAV01"] .voice-player': ['element', 'audio', 'wavBytes()', 'audio/wav'],
    '[data-id$="VOICEBIG01"] .voice-player': ['element', 'audio', `patternBytes(${9 * MiB})`, 'audio/ogg'],
    '[data-id$="VIDEOSML01"] .video-thumb': ['element', 'video', `patternBytes(${MiB}, 7)`, 'video/mp4'],
    '[data-id$="VOICEEMPTY"] .voice-player': ['element', 'audio', 'new Uint8Array(0)', 'audio/ogg'],
  };

  test('whole reads: loading, then ready once, then a new read; what cannot be read', async () => {
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      await makeMedia(page, media);
      const ready = await snapshot(page);
      assert.deepEqual(
        ready.messages.map(({ id, ready }) => [id, ready]),
        [['VOICEEMPTY', true], ['VIDEOSML01', true], ['VOICEFRGN1', false], ['VOICEBIG01', true], ['VOICEWAV01', true], ['TEXTROW001', undefined]],
      );

      assert.deepEqual(await assist(page, { action: 'audio', key: KEY, id: 'VOICEWAV01' }), { status: 'loading' });
      const voice = await settled(page, { action: 'audio', id: 'VOICEWAV01' });
      assert.deepEqual(Object.keys(voice), ['status', 'audio']);
      assert.equal(voice.status, 'ready');
      assert.equal(shaOfBase64(voice.audio), sha(wavBytes()));
      assert.equal(await read(page, 'window.__velmarVoiceRead'), undefined);
      assert.deepEqual(await assist(page, { action: 'audio', key: KEY, id: 'VOICEWAV01' }), { status: 'loading' });

      const video = await settled(page, { action: 'audio', id: 'VIDEOSML01' });
      assert.equal(video.status, 'ready');
      assert.equal(shaOfBase64(video.audio), sha(patternBytes(MiB, 7)));

      // A voice medium over 8 MiB is never sliced; an empty one is refused too.
      for (const id of ['VOICEBIG01', 'VOICEEMPTY']) {
        assert.deepEqual(await assist(page, { action: 'audio', key: KEY, id }), { status: 'loading' }, id);
        assert.deepEqual(await settled(page, { action: 'audio', id }), { status: 'unavailable' }, id);
      }
      // At once: a text message, an unknown id, a blob of another origin, another chat's key.
      for (const id of ['TEXTROW001', 'NOSUCHROW1', 'VOICEFRGN1']) {
        assert.deepEqual(await assist(page, { action: 'audio', key: KEY, id }), { status: 'unavailable' }, id);
      }
      assert.deepEqual(await assist(page, { action: 'audio', key: 'x|Bob', id: 'VOICEWAV01' }), { status: 'chat-changed' });
    }, options);
  });

  test('the 512 MiB cap, by the declared size and by the blob read', async () => {
    const video = [messageRow({ wireId: wire('VIDEOCAP01'), inner: videoInner() })];
    await withPage(handle.browser, chatPage({ rows: video }), async (page) => {
      await makeMedia(page, { '.video-thumb': ['element', 'video', 'new Uint8Array(1)', 'video/mp4'] });
      // Stand-in responses: the real size would not fit the test machine.
      const answers = [
        ['declared 512 MiB + 1', `new Response('x', { headers: { 'content-length': '${512 * MiB + 1}' } })`, { status: 'unavailable' }],
        ['blob of 512 MiB + 1', `({ ok: true, headers: new Headers(), blob: async () => ({ size: ${512 * MiB + 1} }) })`, { status: 'unavailable' }],
        ['blob of 512 MiB', `({ ok: true, headers: new Headers(), blob: async () => ({ size: ${512 * MiB} }) })`, { status: 'large-video', size: 512 * MiB }],
      ];
      for (const [what, response, expected] of answers) {
        await read(page, `(window.fetch = async () => ${response}, 1)`);
        assert.deepEqual(await settled(page, { action: 'audio', id: 'VIDEOCAP01' }), expected, what);
      }
    }, options);
  });
});

describe('reads of several messages', () => {
  const rows = ['VOICEONE01', 'VOICETWO01', 'VIEWONCE01'].map((id) =>
    messageRow({ wireId: wire(id), inner: `${voiceInner()}${id.startsWith('VIEWONCE') ? viewOnceInner() : ''}` }));
  const media = {
    '[data-id$="VOICEONE01"] .voice-player': ['element', 'audio', 'wavBytes()', 'audio/wav'],
    '[data-id$="VOICETWO01"] .voice-player': ['element', 'audio', `patternBytes(${MiB}, 3)`, 'audio/ogg'],
    '[data-id$="VIEWONCE01"] .voice-player': ['element', 'audio', 'wavBytes()', 'audio/wav'],
  };
  const expected = { VOICEONE01: sha(wavBytes()), VOICETWO01: sha(patternBytes(MiB, 3)) };

  test('polled in turn every 100 ms, both reads finish, each with its own bytes', async () => {
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      await makeMedia(page, media);
      const done = {};
      for (let poll = 0; poll < 30 && Object.keys(done).length < 2; poll += 1) {
        for (const id of Object.keys(expected)) {
          if (done[id]) continue;
          const result = await assist(page, { action: 'audio', key: KEY, id });
          if (result.status !== 'loading') done[id] = result.status === 'ready' ? shaOfBase64(result.audio) : result.status;
          await new Promise((resolve) => setTimeout(resolve, 100));
        }
      }
      assert.deepEqual(done, expected);
    }, options);
  });

  test('a new blob URL starts a new read; a view-once message is never read', async () => {
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      await makeMedia(page, media);
      assert.deepEqual(await assist(page, { action: 'audio', key: KEY, id: 'VIEWONCE01' }), { status: 'unavailable' });
      assert.deepEqual(await assist(page, { action: 'audio', key: KEY, id: 'VOICEONE01' }), { status: 'loading' });
      // The first read has finished when the row's player gets another medium.
      await page.waitForFunction(() => window.__velmarVoiceRead.result.status === 'ready');
      await read(page, `(document.querySelector('[data-id$="VOICEONE01"] audio').src = window.__urls['[data-id$="VOICETWO01"] .voice-player'], 1)`);
      const again = await settled(page, { action: 'audio', id: 'VOICEONE01' });
      assert.equal(shaOfBase64(again.audio), expected.VOICETWO01);
    }, options);
  });
});

describe('large videos in slices', () => {
  const size = 20 * MiB;
  const rows = [
    messageRow({ wireId: wire('VIDEOBIG01'), inner: videoInner() }),
    messageRow({ wireId: wire('VOICEWAV01'), inner: voiceInner() }),
  ];
  const media = {
    '.video-thumb': ['element', 'video', `patternBytes(${size})`, 'video/mp4'],
    '.voice-player': ['element', 'audio', 'wavBytes()', 'audio/wav'],
  };

  test('20 MiB: large-video, four slices, each offset read once, bad offsets refused', async () => {
    const bytes = patternBytes(size);
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      await makeMedia(page, media);
      const chunk = (text, id = 'VIDEOBIG01') => assist(page, { action: 'video-chunk', key: KEY, id, text });
      assert.deepEqual(await chunk('0'), { status: 'unavailable' }, 'no large video yet');
      assert.deepEqual(await settled(page, { action: 'audio', id: 'VIDEOBIG01' }), { status: 'large-video', size });
      assert.deepEqual(await assist(page, { action: 'audio', key: KEY, id: 'VIDEOBIG01' }), { status: 'large-video', size });
      assert.equal(await read(page, 'window.__reads'), 0);

      const slices = [[0, 6 * MiB], [6 * MiB, 6 * MiB], [12 * MiB, 6 * MiB], [18 * MiB, 2 * MiB]];
      const characters = [];
      for (const [offset, length] of slices) {
        assert.deepEqual(await chunk(String(offset)), { status: 'loading' }, `offset ${offset}`);
        const slice = await settled(page, { action: 'video-chunk', id: 'VIDEOBIG01', text: String(offset) });
        assert.deepEqual([slice.status, slice.size], ['ready', length], `offset ${offset}`);
        characters.push(slice.audio.length);
        assert.equal(shaOfBase64(slice.audio), sha(bytes.subarray(offset, offset + length)), `offset ${offset}`);
        // Polled again: the same chunk, no new read.
        const reads = await read(page, 'window.__reads');
        assert.equal((await chunk(String(offset))).audio, slice.audio);
        assert.equal(await read(page, 'window.__reads'), reads);
      }
      assert.equal(await read(page, 'window.__reads'), 4);
      assert.deepEqual(characters, [8388608, 8388608, 8388608, 2796204]);

      for (const text of [String(size), '00000000000', '12a', '', '-1', ' 1', '1.0', '1e3', '６']) {
        assert.deepEqual(await chunk(text), { status: 'unavailable' }, JSON.stringify(text));
      }
      assert.deepEqual(await chunk('0000000001'), { status: 'loading' }, 'ten digits');
      assert.deepEqual(await chunk('0', 'VOICEWAV01'), { status: 'unavailable' }, 'another message');
      assert.deepEqual(await assist(page, { action: 'video-chunk', key: 'x|Bob', id: 'VIDEOBIG01', text: '0' }), { status: 'chat-changed' });

      // Reading another message lets the large video go.
      await settled(page, { action: 'audio', id: 'VOICEWAV01' });
      assert.deepEqual(await chunk('0'), { status: 'unavailable' }, 'after another read');
    }, options);
  });
});

describe('playback watch', () => {
  test('an off-document player becomes ready after a trusted play click, and is read', async () => {
    const rows = [messageRow({ wireId: wire('VOICEOFF01'), inner: voiceInner() })];
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      await makeMedia(page, { '.voice-player button': ['player', 'audio', 'wavBytes()', 'audio/wav'] });
      assert.equal((await snapshot(page, { observeAudio: true })).messages[0].ready, false);
      assert.deepEqual(await assist(page, { action: 'audio', key: KEY, id: 'VOICEOFF01' }), { status: 'unavailable' });
      await page.click('.voice-player button');
      assert.deepEqual(await capture(page), { armed: false, wrapped: false, sources: ['VOICEOFF01'], videos: [] });
      assert.equal((await snapshot(page, { observeAudio: true })).messages[0].ready, true);
      const voice = await settled(page, { action: 'audio', id: 'VOICEOFF01' });
      assert.equal(shaOfBase64(voice.audio), sha(wavBytes()));
    }, options);
  });

  test('an in-document player is caught by its play event, even played through a kept play()', async () => {
    const rows = [messageRow({ wireId: wire('VIDEOPLAY1'), inner: videoInner() })];
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      await read(page, `(() => {
        const kept = HTMLMediaElement.prototype.play;
        const thumb = document.querySelector('.video-thumb');
        const video = document.createElement('video');
        video.muted = true;
        thumb.append(video);
        window.__url = URL.createObjectURL(new Blob([new Uint8Array(64)], { type: 'video/mp4' }));
        thumb.addEventListener('click', () => {
          video.src = window.__url;
          kept.call(video).catch(() => {});
        });
        return 1;
      })()`);
      assert.equal((await snapshot(page, { observeAudio: true })).messages[0].ready, false);
      await page.click('.video-thumb');
      await page.waitForFunction(() => window.__velmarVoicePlayback.videos.size > 0, null, { timeout: 5000 });
      assert.equal(await read(page, `window.__velmarVoicePlayback.videos.get('VIDEOPLAY1') === window.__url`), true);
      assert.equal(await read(page, 'window.__velmarVoicePlayback.stop'), null);
      assert.equal((await snapshot(page, { observeAudio: true })).messages[0].ready, true);
    }, options);
  });

  test('pause presses, quoted players, view-once messages and untrusted clicks arm nothing', async () => {
    const pause = (label, icon, text = '') =>
      `<div class="voice-player" data-testid="audio-player"><button aria-label="${label}"><span data-icon="${icon}">${text}</span></button></div>`;
    const rows = [
      messageRow({ wireId: wire('PAUSEZH001'), inner: pause('暂停语音消息', 'audio-pause', '⏸') }),
      messageRow({ wireId: wire('PAUSEEN001'), inner: pause('PAUSE voice message', 'ptt-pause') }),
      messageRow({ wireId: wire('QUOTED0001'), quote: { text: 'earlier voice' }, inner: voiceInner() }),
      messageRow({ wireId: wire('VIEWONCE01'), inner: `${voiceInner()}${viewOnceInner()}` }),
      messageRow({ wireId: wire('PLAIN00001'), inner: voiceInner() }),
    ];
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      // Every control plays an off-document player, so a wrongly armed capture would record it.
      await read(page, `(document.querySelector('[data-id$="QUOTED0001"] [data-testid="quoted-message"]')
        .insertAdjacentHTML('beforeend', '<span data-icon="ptt-play" id="quoted-play">▶</span>'), 1)`);
      await makeMedia(page, {
        '[data-id$="PAUSEZH001"] button': ['player', 'audio', 'wavBytes()', 'audio/wav'],
        '[data-id$="PAUSEEN001"] button': ['player', 'audio', 'wavBytes()', 'audio/wav'],
        '#quoted-play': ['player', 'audio', 'wavBytes()', 'audio/wav'],
        '[data-id$="VIEWONCE01"] button': ['player', 'audio', 'wavBytes()', 'audio/wav'],
        '[data-id$="PLAIN00001"] button': ['player', 'audio', 'wavBytes()', 'audio/wav'],
      });
      await snapshot(page, { observeAudio: true });
      const idle = { armed: false, wrapped: false, sources: [], videos: [] };
      const presses = [
        ['pause, on its icon', '[data-id$="PAUSEZH001"] span'],
        ['pause, on the labelled button', '[data-id$="PAUSEEN001"] button'],
        ['play inside the quote', '#quoted-play'],
        ['view-once', '[data-id$="VIEWONCE01"] button'],
      ];
      for (const [what, selector] of presses) {
        await page.click(selector);
        assert.deepEqual(await capture(page), idle, what);
      }
      await read(page, `(document.querySelector('[data-id$="PLAIN00001"] button').click(), 1)`);
      assert.deepEqual(await capture(page), idle, 'untrusted click');
      await snapshot(page, { observeAudio: false });
      await page.click('[data-id$="PLAIN00001"] button');
      assert.deepEqual(await capture(page), idle, 'after the watch stopped');
      // The same control while watched does record.
      await snapshot(page, { observeAudio: true });
      await page.click('[data-id$="PLAIN00001"] button');
      assert.deepEqual((await capture(page)).sources, ['PLAIN00001']);
    }, options);
  });

  test('a stopped capture whose play() wrapper the page wrapped in turn records nothing more', async () => {
    const rows = ['VOICEONE01', 'VOICETWO01'].map((id) => messageRow({ wireId: wire(id), inner: voiceInner() }));
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      await makeMedia(page, {});
      await cdpEvaluate(page, `(async () => {
        const { patternBytes, wavBytes } = await import('/__fixtures/whatsapp/media.mjs');
        const player = (bytes) => {
          const element = document.createElement('audio');
          element.src = URL.createObjectURL(new Blob([bytes], { type: 'audio/wav' }));
          element.muted = true;
          return element;
        };
        const one = player(wavBytes());
        window.__two = player(patternBytes(4096, 3));
        // The page instruments play() after the capture was armed, then plays the message.
        document.querySelector('[data-id$="VOICEONE01"] button').addEventListener('click', () => {
          const inner = HTMLMediaElement.prototype.play;
          HTMLMediaElement.prototype.play = function (...rest) { return inner.apply(this, rest); };
          one.play().catch(() => {});
        });
        return 1;
      })()`);
      await snapshot(page, { observeAudio: true });
      await page.click('[data-id$="VOICEONE01"] button');
      assert.deepEqual((await capture(page)).armed, false);
      // Another message's medium played later is nobody's capture.
      await read(page, '(window.__two.play().catch(() => {}), 1)');
      assert.deepEqual((await capture(page)).sources, ['VOICEONE01']);
      const voice = await settled(page, { action: 'audio', id: 'VOICEONE01' });
      assert.equal(shaOfBase64(voice.audio), sha(wavBytes()));
    }, options);
  });

  test('a capture ends after 6000 ms or at a chat change, and play() is the page\'s own again', async () => {
    const rows = [messageRow({ wireId: wire('SILENT0001'), inner: voiceInner() })];
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      await makeMedia(page, {});
      await snapshot(page, { observeAudio: true });
      await page.click('.voice-player button');
      assert.deepEqual(await capture(page), { armed: true, wrapped: true, sources: [], videos: [] });
      await page.clock.runFor(5999);
      assert.equal((await capture(page)).wrapped, true);
      await page.clock.runFor(1);
      assert.deepEqual(await capture(page), { armed: false, wrapped: false, sources: [], videos: [] });

      await page.click('.voice-player button');
      assert.equal((await capture(page)).wrapped, true);
      await read(page, `(document.querySelector('header span[title]').title = 'Alice B', 1)`);
      await snapshot(page, { observeAudio: true });
      assert.deepEqual(await capture(page), { armed: false, wrapped: false, sources: [], videos: [] });
    }, { ...options, clock: { time: '2026-04-18T10:00:00Z' } });
  });

  test('the 13th captured URL pushes out the oldest', async () => {
    const ids = Array.from({ length: 13 }, (_, index) => `VOICEN${String(index + 1).padStart(4, '0')}`);
    const rows = ids.map((id) => messageRow({ wireId: wire(id), inner: voiceInner() }));
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      await makeMedia(
        page,
        Object.fromEntries(ids.map((id, index) => [`[data-id$="${id}"] button`, ['player', 'audio', `patternBytes(16, ${index})`, 'audio/ogg']])),
      );
      await snapshot(page, { observeAudio: true });
      for (const id of ids) await page.click(`[data-id$="${id}"] button`);
      assert.deepEqual((await capture(page)).sources, ids.slice(1));
      const ready = Object.fromEntries((await snapshot(page, { observeAudio: true })).messages.map((m) => [m.id, m.ready]));
      assert.deepEqual(ready, Object.fromEntries(ids.map((id, index) => [id, index > 0])));
    }, options);
  });
});
