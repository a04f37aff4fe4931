// prepare-voice-note against a footer whose recorder plays WhatsApp's part (fixtures/whatsapp/
// recorder.mjs), with MP3 clips made at test time. Two browsers: one whose audio engine may start
// without a gesture, one with Chromium's default policy, where the run needs the gesture button.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { cdpEvaluate, launchBrowser } from './support/browser.mjs';
import { assist, openWhatsApp, read, snapshot, status } from './assist-support.mjs';
import { contactDrawer, messageRow, voiceInner } from '../fixtures/whatsapp/chat.mjs';
import { recorderPage } from '../fixtures/whatsapp/recorder.mjs';
import { toneMp3 } from '../../tools/fake-erp/tone.mjs';

const JID = '8613800138000@c.us';
const KEY = `${JID}|Alice`;
const ROWS = [
  messageRow({ wireId: `false_${JID}_3EB00000000000000001`, text: 'Could you send a voice note?' }),
  messageRow({ wireId: `true_${JID}_3EB00000000000000002`, out: true, inner: voiceInner() }),
];
const mp3 = (seconds, bitrate) => toneMp3({ seconds, bitrate }).toString('base64');
const CLIP = mp3(1);

const browsers = { running: null, blocked: null };
before(async () => {
  [browsers.running, browsers.blocked] = await Promise.all([
    launchBrowser({ args: ['--autoplay-policy=no-user-gesture-required'] }),
    launchBrowser(),
  ]);
});
after(() => Promise.all(Object.values(browsers).map((browser) => browser?.close())));

async function withRecorder(fn, { browser = 'running', clock, rows = ROWS, ...page } = {}) {
  const { context, page: tab } = await openWhatsApp(browsers[browser], recorderPage({ rows, ...page }), {
    clock: clock ? { time: '2026-04-18T10:00:00Z' } : undefined,
  });
  try {
    return await fn(tab);
  } finally {
    await context.close();
  }
}

const prepare = (page, { id = 'op-1', data = CLIP, key = KEY } = {}) =>
  assist(page, { action: 'prepare-voice-note', key, id, file: { name: 'tone.mp3', type: 'audio/mpeg', data } });

// Polls the status until `done` holds (default: a final status); gives every status seen.
async function follow(page, { id = 'op-1', done = (s) => s.status !== 'pending', every = 40, timeout = 25_000 } = {}) {
  const seen = [];
  const deadline = Date.now() + timeout;
  for (;;) {
    const now = await status(page, { key: KEY, id });
    seen.push(now);
    if (done(now)) return { last: now, seen };
    if (Date.now() > deadline) throw new Error(`still ${JSON.stringify(now)} after ${timeout} ms`);
    await sleep(every);
  }
}

// With the page clock paused: advances it in check-sized steps until `done` holds.
async function advance(page, done, step = 120, limit = 200) {
  for (let i = 0; i < limit; i += 1) {
    const now = await status(page, { key: KEY, id: 'op-1' });
    if (done(now)) return now;
    await page.clock.runFor(step);
    await sleep(10);
  }
  throw new Error('the run never got there');
}

// What a run leaves behind: whether getUserMedia is an own property of the media devices, the
// tracks still running of those handed to the recorder and of the clip's destination, audio
// engines with a clip destination that are not closed, and whether the gesture button is shown.
const leftovers = async (page) => {
  // Closing an engine settles a moment after the run has ended.
  let left;
  for (let tries = 0; tries < 20; tries += 1) {
    left = await readLeftovers(page);
    if (left.open === 0) break;
    await sleep(50);
  }
  return left;
};
const readLeftovers = (page) =>
  read(page, `({
    own: Object.getOwnPropertyDescriptor(navigator.mediaDevices, 'getUserMedia') !== undefined,
    live: window.__recorder.streams.concat(window.__recorder.sources.map((s) => s.destination.stream))
      .flatMap((s) => s.getTracks()).filter((t) => t.readyState === 'live').length,
    open: window.__recorder.sources.filter((s) => s.engine.state !== 'closed').length,
    button: [...document.querySelectorAll('footer button')].some((b) => b.textContent === '放入已试听的语音'),
  })`);
const CLEAN = { own: false, live: 0, open: 0, button: false };

async function clickCentre(page, selector) {
  const box = await page.locator(selector).boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}

describe('start checks', () => {
  // [case, expression run before the call, expected status]
  const controls = (html) => `document.querySelector('footer .rec-controls').insertAdjacentHTML('beforeend', ${JSON.stringify(html)})`;
  const cases = [
    ['another run pending', `window.__velmarVoiceAttachment = { key: 'x', id: 'other', status: 'pending' }`, 'busy'],
    ['a draft', `document.querySelector('footer [contenteditable]').textContent = 'draft'`, 'draft-exists'],
    ['an image in the composer', `document.querySelector('footer [contenteditable]').innerHTML = '\\u200b<img alt="">'`, 'draft-exists'],
    ['no record control', `document.querySelector('footer .ptt-wrap').remove()`, 'mic-missing'],
    ['a pause control shown', controls('<button aria-label="暂停录音"></button>'), 'mic-missing'],
    ['a review control shown', controls('<button><span data-icon="ptt-play"></span></button>'), 'mic-missing'],
    ['no media devices', `Object.defineProperty(navigator, 'mediaDevices', { value: undefined })`, 'media-unavailable'],
    ['no audio engine', `delete window.AudioContext`, 'media-unavailable'],
  ];
  test('each refusal answers at once and makes no operation', async () => {
    for (const [name, setup, expected] of cases) {
      await withRecorder(async (page) => {
        const before = await read(page, `(${setup}, JSON.stringify(window.__velmarVoiceAttachment ?? null))`);
        assert.deepEqual(await prepare(page), { status: expected }, name);
        assert.equal(await read(page, `JSON.stringify(window.__velmarVoiceAttachment ?? null)`), before, name);
        assert.equal(await read(page, 'window.__recorder.clicks.record'), 0, name);
      });
    }
  });

  test('no id, or a chat without jid: "no-chat"; a stale key: "chat-changed"', async () => {
    await withRecorder(async (page) => {
      assert.deepEqual(await prepare(page, { id: '' }), { status: 'no-chat' });
      assert.deepEqual(await prepare(page, { key: `${JID}|Bob` }), { status: 'chat-changed' });
    });
    await withRecorder(async (page) => {
      assert.deepEqual(await prepare(page, { key: '|Alice' }), { status: 'no-chat' });
    }, { rows: [messageRow({ text: 'no wire id' })] });
  });
});

describe('record control', () => {
  // [footer controls HTML, whether a record control is found]
  const footers = [
    ['<button><span data-icon="mic"></span></button>', true],
    ['<div role="button" aria-label="Record voice message"></div>', true],
    ['<button aria-label="发送语音"><span data-icon="ptt"></span></button>', false],
    ['<button aria-label="语音消息"><span data-icon="wds-ic-send-filled"></span></button>', false],
    ['<button aria-label="语音消息"><span aria-label="Send"></span></button>', false],
    ['<button aria-label="语音消息"></button><button aria-label="Voice message"></button>', false],
    ['<button aria-label="语音消息"></button><button aria-label="Voice message" aria-disabled="false"></button>', true],
    ['<button aria-label="语音消息" disabled></button>', false],
    ['<button aria-label="语音消息" aria-disabled="true"></button>', false],
    ['<button aria-label="语音消息" style="opacity:0"></button>', false],
    ['<div inert><button aria-label="语音消息"></button></div>', false],
    ['<button aria-label="语音消息"></button><div style="position:absolute;inset:0;background:#fff"></div>', false],
  ];
  test('found by name or icon; never a send control, a hidden, disabled or covered one, nor one of two', async () => {
    for (const [html, found] of footers) {
      await withRecorder(async (page) => {
        await read(page, `(document.querySelector('footer .rec-controls').innerHTML = ${JSON.stringify(html)}, 1)`);
        assert.equal((await prepare(page)).status, found ? 'pending' : 'mic-missing', html);
      });
    }
  });
});

describe('a run to the review', () => {
  test('a 10.2 s clip counts 11 to 0, ends in the review, is sent with a click and acknowledged', async () => {
    await withRecorder(async (page) => {
      assert.deepEqual(await prepare(page, { data: mp3(10.2) }), { status: 'pending', phase: 'decode' });
      const { last, seen } = await follow(page, { every: 40 });
      assert.deepEqual(last, { status: 'voice-preview', phase: 'review', seconds: 0 });
      const counting = seen.filter((s) => s.phase === 'recording').map((s) => s.seconds);
      assert.equal(counting[0], 11);
      assert.ok(counting.every((value, at) => at === 0 || value <= counting[at - 1]), counting.join(' '));
      assert.ok(new Set(counting).size >= 9, counting.join(' '));
      assert.deepEqual(await leftovers(page), CLEAN);
      assert.deepEqual(await read(page, '[window.__recorder.requests, window.__recorder.clicks]'), [
        [{ audio: true }],
        { record: 1, outer: 0 },
      ]);
      assert.equal((await snapshot(page)).voiceSentId, undefined);

      await clickCentre(page, 'footer .rec-send');
      let sent;
      for (let i = 0; i < 50 && !sent; i += 1) {
        sent = (await snapshot(page)).voiceSentId;
        if (!sent) await sleep(100);
      }
      assert.equal(sent, 'op-1');
      const [take] = await read(page, 'window.__recorder.takes');
      assert.ok(Math.abs(take.activeSeconds - 10.2) < 0.4, `recorded ${JSON.stringify(take)}`);
      assert.ok(Math.abs(take.hz - 440) < 30, `recorded ${JSON.stringify(take)}`);
      // A later run replaces the finished one.
      assert.deepEqual(await prepare(page, { id: 'op-2' }), { status: 'pending', phase: 'decode' });
    });
  });

  test("the page's own getUserMedia is put back as it was", async () => {
    await withRecorder(async (page) => {
      await read(page, `(window.__pageGetUserMedia = function (c) { return MediaDevices.prototype.getUserMedia.call(this, c); },
        navigator.mediaDevices.getUserMedia = window.__pageGetUserMedia, 1)`);
      await prepare(page);
      assert.equal((await follow(page)).last.status, 'voice-preview');
      assert.equal(await read(page, 'navigator.mediaDevices.getUserMedia === window.__pageGetUserMedia'), true);
      assert.equal(await read(page, `Object.getOwnPropertyDescriptor(navigator.mediaDevices, 'getUserMedia').writable`), true);
    });
  });

  test('the lent microphone answers audio alone with the clip, and refuses everything else', async () => {
    await withRecorder(async (page) => {
      await prepare(page);
      await advance(page, (s) => s.phase === 'waiting');
      const ask = (constraints) =>
        cdpEvaluate(page, `navigator.mediaDevices.getUserMedia(${JSON.stringify(constraints)})
          .then((s) => s.getTracks().map((t) => t.kind).join(), (e) => e.name + ': ' + e.message)`);
      for (const constraints of [{ video: true }, { audio: true, video: true }, {}]) {
        assert.equal(await ask(constraints), 'AbortError: Voice note unavailable', JSON.stringify(constraints));
      }
      assert.equal((await status(page, { key: KEY, id: 'op-1' })).phase, 'waiting');
      assert.equal(await ask({ audio: { echoCancellation: false } }), 'audio');
      assert.equal((await status(page, { key: KEY, id: 'op-1' })).phase, 'recorder');
    }, { clock: true, options: { asks: false } });
  });
});

describe('a chat identified by the contact lookup', () => {
  test('runs to the review while its header and key stay; ends "chat-changed" when the title changes', async () => {
    const rows = [messageRow({ text: 'Could you send a voice note?' })];
    await withRecorder(async (page) => {
      let key = '';
      for (let tries = 0; tries < 50 && key !== KEY; tries += 1) {
        key = (await snapshot(page)).key;
        if (key !== KEY) await sleep(50);
      }
      assert.equal(key, KEY);
      await prepare(page);
      assert.equal((await follow(page)).last.status, 'voice-preview');
      await clickCentre(page, 'footer .rec-bar [aria-label="删除"]');

      await prepare(page, { id: 'op-2', data: mp3(3) });
      await follow(page, { id: 'op-2', done: (s) => s.phase === 'recording' });
      await read(page, `(document.querySelector('#main header span[title]').setAttribute('title', 'Alicia'), 1)`);
      const { last } = await follow(page, { id: 'op-2' });
      assert.deepEqual([last.status, last.phase], ['chat-changed', 'recording']);
    }, { rows, drawerOnClick: contactDrawer() });
  });
});

describe('endings', () => {
  // [case, recorder options, the final status, expected after advancing the clock by ms]
  const timed = [
    ['WhatsApp never asks for the microphone', { asks: false }, 'recorder-unavailable', 3900],
    ['WhatsApp shows no pause control', { showsPause: false }, 'pause-missing', 3900],
  ];
  for (const [name, options, expected, ms] of timed) {
    test(`${name}: "${expected}" ${ms} ms after the record click`, async () => {
      await withRecorder(async (page) => {
        await prepare(page);
        await advance(page, (s) => s.phase === (options.asks === false ? 'waiting' : 'recorder'), 20);
        await page.clock.runFor(ms - 200);
        assert.equal((await status(page, { key: KEY, id: 'op-1' })).status, 'pending');
        await page.clock.runFor(200);
        assert.equal((await status(page, { key: KEY, id: 'op-1' })).status, expected);
        // Ended before WhatsApp asked: a request of its may still come, and is refused for 10 s.
        if (options.asks === false) await page.clock.runFor(10_000);
        assert.deepEqual(await leftovers(page), CLEAN);
      }, { clock: true, options });
    });
  }

  test('a 10.2 s clip that never reaches the pause step ends "check-recording" 13.4 s into the recording', async () => {
    await withRecorder(async (page) => {
      await prepare(page, { data: mp3(10.2) });
      const recording = await advance(page, (s) => s.phase === 'recording');
      assert.equal(recording.seconds, 11);
      // The page's clock runs ahead of the audio clock, so the clip is still playing. (The decoded
      // clip is 10.2 s to within an MP3 frame.)
      await page.clock.runFor(13_400 - 150);
      assert.equal((await status(page, { key: KEY, id: 'op-1' })).status, 'pending');
      await page.clock.runFor(300);
      const ended = await status(page, { key: KEY, id: 'op-1' });
      assert.deepEqual([ended.status, ended.phase], ['check-recording', 'recording']);
      assert.ok(ended.seconds >= 9, `${ended.seconds} s left`);
      assert.deepEqual(await leftovers(page), CLEAN);
    }, { clock: true });
  });

  test('a pause that leads nowhere ends "check-recording" 2300 ms after it was pressed', async () => {
    await withRecorder(async (page) => {
      await prepare(page);
      const { last, seen } = await follow(page);
      assert.equal(last.status, 'check-recording');
      assert.ok(seen.some((s) => s.phase === 'review'));
      assert.deepEqual(await leftovers(page), CLEAN);
    }, { options: { pauseWorks: false } });
  });

  // [case, the MP3 data, expected final status]
  const clips = [
    ['a clip of 181 s', () => mp3(181, 8), 'too-long'],
    ['text, not audio', () => Buffer.from('not audio at all '.repeat(40)).toString('base64'), 'decode-failed'],
    ['data that is no Base64', () => '%%%%', 'decode-failed'],
  ];
  test('clips the engine cannot take', async () => {
    for (const [name, data, expected] of clips) {
      await withRecorder(async (page) => {
        assert.equal((await prepare(page, { data: data() })).status, 'pending', name);
        const { last } = await follow(page);
        assert.deepEqual(last, { status: expected, phase: 'decode', seconds: 0 }, name);
        assert.equal(await read(page, 'window.__recorder.clicks.record'), 0, name);
      });
    }
  });

  // [case, what changes during the recording]
  const changes = [
    ['another chat opened', `document.querySelector('#main header span[title]').setAttribute('title', 'Bob')`],
    ['another chat with the same title', `[...document.querySelectorAll('#main [data-id]')].pop().setAttribute('data-id', 'false_8613900139000@c.us_3EB00000000000000009')`],
    ['the page hidden', `Object.defineProperty(document, 'hidden', { configurable: true, get: () => true })`],
  ];
  test('a chat change or a hidden page during the recording ends "chat-changed" at the next check', async () => {
    for (const [name, change] of changes) {
      await withRecorder(async (page) => {
        await prepare(page, { data: mp3(4) });
        await follow(page, { done: (s) => s.phase === 'recording' && s.seconds < 4 });
        await read(page, `(${change}, 1)`);
        const { last } = await follow(page);
        assert.deepEqual([last.status, last.phase], ['chat-changed', 'recording'], name);
        assert.deepEqual(await leftovers(page), CLEAN, name);
      });
    }
  });

  // [case, recorder options, how the run ends, its status, ms from the end to the late request]
  const lateRequests = [
    ['cancelled while waiting', { askAfterMs: 2000 }, 'cancel', 'cancelled', 2000],
    ['no microphone request within 3900 ms', { askAfterMs: 5000 }, 'time', 'recorder-unavailable', 1100],
    ['the chat changed while waiting', { askAfterMs: 2000 }, 'chat', 'chat-changed', 2000],
    ['cancelled, and no late request', { asks: false }, 'cancel', 'cancelled', null],
  ];
  test("an ending after the record press refuses WhatsApp's late request, then puts the page's own back", async () => {
    for (const [name, options, how, expected, lateMs] of lateRequests) {
      await withRecorder(async (page) => {
        await prepare(page);
        await advance(page, (s) => s.phase === 'waiting', 20);
        if (how === 'cancel') await status(page, { key: KEY, id: 'op-1', text: 'cancel' });
        if (how === 'chat') await read(page, `(document.querySelector('#main header span[title]').setAttribute('title', 'Bob'), 1)`);
        if (how === 'time') await page.clock.runFor(3900);
        else await page.clock.runFor(120);
        assert.equal((await status(page, { key: KEY, id: 'op-1' })).status, expected, name);
        const own = () => read(page, `Object.getOwnPropertyDescriptor(navigator.mediaDevices, 'getUserMedia') !== undefined`);
        if (lateMs === null) {
          await page.clock.runFor(10_000 - 200);
          assert.equal(await own(), true, name);
          await page.clock.runFor(200);
        } else {
          await page.clock.runFor(lateMs);
          await page.waitForFunction(() => window.__recorder.errors.length > 0, null, { timeout: 5000 });
          assert.deepEqual(await read(page, 'window.__recorder.errors'), ['NotAllowedError: Voice note ended'], name);
        }
        assert.equal(await own(), false, name);
        assert.deepEqual(await read(page, '[window.__recorder.streams.length, window.__recorder.clicks.record]'), [0, 1], name);
      }, { clock: true, options });
    }
  });

  test('a new run ends the refusal window of the one before, and puts back what the page had', async () => {
    await withRecorder(async (page) => {
      await prepare(page);
      await follow(page, { done: (s) => s.phase === 'waiting' });
      await status(page, { key: KEY, id: 'op-1', text: 'cancel' });
      await read(page, '(window.__recorder.options.asks = true, 1)');
      await prepare(page, { id: 'op-2' });
      assert.equal((await follow(page, { id: 'op-2' })).last.status, 'voice-preview');
      assert.deepEqual(await leftovers(page), CLEAN);
    }, { options: { asks: false } });
  });

  test('cancel before the record click: "cancelled"; during the recording: pause pressed, "check-recording"', async () => {
    await withRecorder(async (page) => {
      await prepare(page);
      await follow(page, { done: (s) => s.phase === 'gesture' });
      assert.deepEqual(await status(page, { key: KEY, id: 'op-1', text: 'cancel' }), { status: 'cancelled', phase: 'gesture', seconds: 0 });
      assert.deepEqual(await leftovers(page), CLEAN);
      assert.equal(await read(page, 'window.__recorder.clicks.record'), 0);
    }, { browser: 'blocked' });
    await withRecorder(async (page) => {
      await prepare(page, { data: mp3(4) });
      await follow(page, { done: (s) => s.phase === 'recording' });
      const cancelled = await status(page, { key: KEY, id: 'op-1', text: 'cancel' });
      assert.deepEqual([cancelled.status, cancelled.phase], ['check-recording', 'recording']);
      // WhatsApp's pause was pressed: its review holds what was recorded, nothing of the user's is deleted.
      assert.equal(await read(page, `!!document.querySelector('footer [aria-label="播放语音消息"]')`), true);
      assert.deepEqual(await leftovers(page), CLEAN);
    });
  });
});

describe('the gesture button', () => {
  test('an engine that waits for a gesture gets the button; only a trusted click on it goes on', async () => {
    await withRecorder(async (page) => {
      await prepare(page);
      await follow(page, { done: (s) => s.phase === 'gesture' });
      const placed = await read(page, `(() => {
        const footer = document.querySelector('footer').getBoundingClientRect();
        const button = [...document.querySelectorAll('footer button')].find((b) => b.textContent === '放入已试听的语音');
        const box = button.getBoundingClientRect();
        return { type: button.type, bottom: box.bottom - footer.top, right: footer.right - box.right };
      })()`);
      assert.deepEqual(placed, { type: 'button', bottom: 0, right: 12 });
      await read(page, `([...document.querySelectorAll('footer button')].find((b) => b.textContent === '放入已试听的语音').click(), 1)`);
      await sleep(300);
      assert.equal((await status(page, { key: KEY, id: 'op-1' })).phase, 'gesture');

      const box = await page.getByText('放入已试听的语音').boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      const { last, seen } = await follow(page);
      assert.equal(last.status, 'voice-preview');
      assert.ok(seen.some((s) => s.phase === 'recording'));
      assert.deepEqual(await leftovers(page), CLEAN);
    }, { browser: 'blocked' });
  });

  test('a double click presses record once; a getUserMedia the page put in meanwhile is the one put back', async () => {
    await withRecorder(async (page) => {
      await prepare(page);
      await follow(page, { done: (s) => s.phase === 'gesture' });
      await read(page, `(window.__latest = function getUserMedia(c) { return MediaDevices.prototype.getUserMedia.call(this, c); },
        navigator.mediaDevices.getUserMedia = window.__latest, 1)`);
      const box = await page.getByText('放入已试听的语音').boundingBox();
      await page.mouse.dblclick(box.x + box.width / 2, box.y + box.height / 2);
      assert.equal((await follow(page)).last.status, 'voice-preview');
      assert.deepEqual(await read(page, '[window.__recorder.clicks.record, window.__recorder.streams.length]'), [1, 1]);
      assert.equal(await read(page, 'navigator.mediaDevices.getUserMedia === window.__latest'), true);
      await clickCentre(page, 'footer .rec-send');
      await page.waitForFunction(() => window.__recorder.takes.length === 1);
      const [take] = await read(page, 'window.__recorder.takes');
      assert.ok(Math.abs(take.activeSeconds - 1) < 0.3 && Math.abs(take.hz - 440) < 30, `recorded ${JSON.stringify(take)}`);
    }, { browser: 'blocked' });
  });

  test('without a click for 20 s: "audio-blocked", the button gone and the microphone untouched', async () => {
    await withRecorder(async (page) => {
      await prepare(page);
      await advance(page, (s) => s.phase === 'gesture', 60);
      await page.clock.runFor(20_000 - 100);
      assert.equal((await status(page, { key: KEY, id: 'op-1' })).status, 'pending');
      await page.clock.runFor(100);
      assert.deepEqual(await status(page, { key: KEY, id: 'op-1' }), { status: 'audio-blocked', phase: 'gesture', seconds: 0 });
      assert.deepEqual(await leftovers(page), CLEAN);
      assert.equal(await read(page, 'window.__recorder.requests.length'), 0);
    }, { browser: 'blocked', clock: true });
  });
});

describe('the send decision', () => {
  const reviewed = async (page) => {
    await prepare(page);
    assert.equal((await follow(page)).last.status, 'voice-preview');
  };
  const newVoice = messageRow({ wireId: `true_${JID}_3EB0NEWVOICE000001`, out: true, inner: `${voiceInner()}<span data-icon="msg-check"></span>` });
  const addVoice = (page) =>
    read(page, `(document.querySelector('#main [role="application"]').insertAdjacentHTML('beforeend', ${JSON.stringify(newVoice)}), 1)`);

  test('Enter in the review sends, Shift+Enter does not', async () => {
    await withRecorder(async (page) => {
      await reviewed(page);
      await page.keyboard.press('Shift+Enter');
      assert.equal(await read(page, `'sentAt' in window.__velmarVoiceAttachment`), false);
      await page.keyboard.press('Enter');
      assert.equal(await read(page, `typeof window.__velmarVoiceAttachment.sentAt`), 'number');
      assert.equal(await read(page, `'detach' in window.__velmarVoiceAttachment`), false);
      let sent;
      for (let i = 0; i < 50 && !sent; i += 1) {
        sent = (await snapshot(page)).voiceSentId;
        if (!sent) await sleep(100);
      }
      assert.equal(sent, 'op-1');
    });
  });

  test('delete ends the watch: a voice message that shows up later is never reported', async () => {
    await withRecorder(async (page) => {
      await reviewed(page);
      await clickCentre(page, 'footer .rec-bar [aria-label="删除"]');
      assert.deepEqual(await read(page, `['sentAt' in window.__velmarVoiceAttachment, 'detach' in window.__velmarVoiceAttachment]`), [false, false]);
      await addVoice(page);
      assert.equal((await snapshot(page)).voiceSentId, undefined);
    });
  });

  test('an untrusted click on send counts for nothing', async () => {
    await withRecorder(async (page) => {
      await reviewed(page);
      await read(page, `(document.querySelector('footer .rec-send').click(), 1)`);
      assert.equal(await read(page, `'sentAt' in window.__velmarVoiceAttachment`), false);
      assert.equal(await read(page, `'detach' in window.__velmarVoiceAttachment`), true);
    });
  });
});
