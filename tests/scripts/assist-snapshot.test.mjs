// The snapshot: entries, order, view bounds, media, notes, composer bounds, receipt.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { withBrowser } from './support/browser.mjs';
import { read, referenceSignature, snapshot, snapshotKeepingLoneSurrogates, withPage } from './assist-support.mjs';
import { chatPage, messageRow, noteHtml, videoInner, viewOnceInner, voiceInner } from '../fixtures/whatsapp/chat.mjs';

const handle = withBrowser();
const KEY = '8613800138000@c.us|Alice';
const wire = (id, out = false) => `${out}_8613800138000@c.us_${id}`;
const spacer = '<div style="height:700px"></div>';

function brief(messages) {
  return messages.map(({ id, order, part, kind, body }) => [id, order, part, kind, body]);
}

describe('entries', () => {
  test('in-view rows first, each group newest first; order counts from the newest row', async () => {
    const rows = [
      messageRow({ wireId: wire('ROW0000A'), text: 'A' }),
      spacer,
      messageRow({ wireId: wire('ROW0000B', true), out: true, text: 'B' }),
      messageRow({ wireId: wire('ROW0000C'), text: 'C' }),
      spacer,
      messageRow({ wireId: wire('ROW0000D'), text: 'D' }),
    ];
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      await read(page, `(document.querySelector('[data-id="${wire('ROW0000B', true)}"]').scrollIntoView({ block: 'start' }), 1)`);
      const result = await snapshot(page);
      assert.deepEqual(brief(result.messages), [
        ['ROW0000C', 1, 'body', 'text', 'C'],
        ['ROW0000B', 2, 'body', 'text', 'B'],
        ['ROW0000D', 0, 'body', 'text', 'D'],
        ['ROW0000A', 3, 'body', 'text', 'A'],
      ]);
      assert.equal(result.messages[1].direction, 'outbound');
      assert.equal(result.messages[0].direction, 'inbound');
      assert.equal(result.messages[0].source, referenceSignature('C'));
      assert.deepEqual(
        Object.keys(result).sort(),
        ['composerBounds', 'jid', 'key', 'label', 'liveDraft', 'messages', 'phoneNumber', 'status'],
      );
      assert.equal(result.liveDraft, true);
      assert.equal(result.phoneNumber, '8613800138000');
    });
  });

  test('quotes, media, view-once, zero height, duplicates, empty rows', async () => {
    const rows = [
      messageRow({ wireId: wire('DUPLICATE1'), text: 'older duplicate' }),
      messageRow({ wireId: wire('QUOTEONLY1'), quote: { text: 'quoted words' } }),
      messageRow({ wireId: wire('QUOTEBODY1'), text: 'reply', quote: { text: 'original 😀' } }),
      messageRow({ wireId: wire('VIDEONOCAP'), inner: videoInner() }),
      messageRow({
        wireId: wire('VIDEOCAPT1'),
        inner: `${videoInner({ src: 'blob:https://web.whatsapp.com/5b0d2c1e' })}<span data-testid="media-caption" dir="auto">look</span>`,
      }),
      messageRow({ wireId: wire('VOICEBLOB1'), inner: voiceInner({ audioSrc: 'blob:https://web.whatsapp.com/0f3c9a4e' }) }),
      messageRow({ wireId: wire('VOICEFRGN1'), inner: voiceInner({ audioSrc: 'blob:https://evil.example/0f3c9a4e' }) }),
      messageRow({ wireId: wire('VIEWONCE01'), inner: `${voiceInner()}${viewOnceInner()}` }),
      `<div role="row"><div data-id="${wire('ZEROHEIGHT')}" style="height:0;overflow:hidden">` +
        `<div class="message-in"><span class="selectable-text">hidden</span></div></div></div>`,
      messageRow({ wireId: wire('EMPTYROW01') }),
      messageRow({ wireId: wire('DUPLICATE1'), text: 'newer duplicate' }),
    ];
    // Tall enough for every row to be in view.
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      const result = await snapshot(page);
      assert.deepEqual(
        result.messages.map(({ id, order, part, kind, body, ready }) => [id, order, part, kind, body, ready]),
        [
          ['DUPLICATE1', 0, 'body', 'text', 'newer duplicate', undefined],
          ['VOICEFRGN1', 1, 'body', 'audio', undefined, false],
          ['VOICEBLOB1', 2, 'body', 'audio', undefined, true],
          ['VIDEOCAPT1', 3, 'body', 'video', 'look', true],
          ['VIDEONOCAP', 4, 'body', 'video', '[视频]', false],
          ['QUOTEBODY1', 5, 'body', 'text', 'reply', undefined],
          ['QUOTEBODY1', 5, 'quote', 'text', 'original 😀', undefined],
          ['QUOTEONLY1', 6, 'quote', 'text', 'quoted words', undefined],
        ],
      );
      const quote = result.messages.find((m) => m.part === 'quote' && m.id === 'QUOTEBODY1');
      assert.equal(quote.source, referenceSignature('original 😀'));
      assert.equal(quote.source, referenceSignature('original \uD83D'));
      for (const entry of result.messages.filter((m) => m.kind !== 'text')) assert.equal(entry.source, undefined);
    }, { viewport: { width: 1280, height: 2000 } });
  });

  test('source counts each code point by its first unit; lone surrogates count as themselves', async () => {
    const texts = {
      PAIRTEXT01: 'x\u{1F600}y',
      LONEHIGH01: 'end \uD83D',
      LONELOW001: '\uDE00 start',
      HIGHPAIR01: '\uD83D\uD83D\uDE00',
      LOWHIGH001: '\uDE00\uD83D',
    };
    const rows = Object.keys(texts).map((id) => messageRow({ wireId: wire(id), text: 'placeholder' }));
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      // Lone surrogates cannot travel in UTF-8 HTML: put them in from script.
      await read(page, `(Object.entries(${JSON.stringify(texts)}).forEach(([id, text]) => {
        document.querySelector('[data-id$="_' + id + '"] .selectable-text span').textContent = text;
      }), 1)`);
      const result = await snapshotKeepingLoneSurrogates(page);
      const sources = Object.fromEntries(result.messages.map((m) => [m.id, [m.body, m.source]]));
      for (const [id, text] of Object.entries(texts)) {
        assert.deepEqual(sources[id], [text, referenceSignature(text)], id);
      }
    });
  });

  test('captured media URLs count as ready until the chat changes', async () => {
    const rows = [messageRow({ wireId: wire('VOICECAPT1'), inner: voiceInner() })];
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      await snapshot(page);
      await read(page, `(window.__velmarVoicePlayback.sources.set('VOICECAPT1', 'blob:https://web.whatsapp.com/a1'), 1)`);
      assert.equal((await snapshot(page, { observeAudio: true })).messages[0].ready, true);
      await read(page, `(document.querySelector('header span[title]').title = 'Alice B', 1)`);
      assert.equal((await snapshot(page, { observeAudio: true })).messages[0].ready, false);
      assert.equal(await read(page, 'window.__velmarVoicePlayback.key'), '8613800138000@c.us|Alice B');
      assert.equal(await read(page, 'window.__velmarVoicePlayback.rows.length'), 1);
      await snapshot(page, { observeAudio: false });
      assert.equal(await read(page, 'window.__velmarVoicePlayback.rows.length'), 0);
    });
  });
});

describe('selector sets', () => {
  test('match as CSS does: "i" values ignore case, others are exact, *= finds substrings', async () => {
    const rows = [
      messageRow({ wireId: wire('VOICECASE1'), inner: '<button aria-label="PLAY VOICE MESSAGE">▶</button>' }),
      messageRow({ wireId: wire('VIEWONCE02'), inner: '<button aria-label="Play voice message">▶</button><span data-icon="msg-view-once-2"></span>' }),
      messageRow({ wireId: wire('NOTVIDEO01'), text: 'a', inner: '<span aria-label="Play video now" role="button">▶</span>' }),
      messageRow({ wireId: wire('NOTVIDEO02'), text: 'b', inner: '<div data-testid="VIDEO-PLAY" style="height:20px"></div>' }),
      messageRow({ wireId: wire('VIDEOCASE1'), inner: '<span aria-label="play VIDEO" role="button">▶</span>' }),
    ];
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      const result = await snapshot(page);
      assert.deepEqual(
        result.messages.map(({ id, kind }) => [id, kind]),
        [
          ['VIDEOCASE1', 'video'],
          ['NOTVIDEO02', 'text'],
          ['NOTVIDEO01', 'text'],
          ['VOICECASE1', 'audio'],
        ],
      );
    });
  });
});

describe('translation notes', () => {
  const rows = (sources) => [
    messageRow({ wireId: wire('CURRENT001'), text: 'hello', inner: noteHtml({ stamp: 's-cur', source: sources.hello }) }),
    messageRow({ wireId: wire('STALE00001'), text: 'edited text', inner: noteHtml({ stamp: 's-old', source: sources.stale }) }),
    messageRow({ wireId: wire('ENGLISH001'), text: 'bonjour', inner: noteHtml({ language: 'en', stamp: 's-en', source: sources.bonjour }) }),
    messageRow({ wireId: wire('QUOTENOTE1'), text: 'answer', inner: noteHtml({ part: 'quote', stamp: 's-q', source: 'gone' }) }),
    messageRow({ wireId: wire('VOICENOTE1'), inner: `${voiceInner()}${noteHtml({ stamp: 's-v', source: '' })}` }),
  ];
  const sources = { hello: referenceSignature('hello'), stale: referenceSignature('text before edit'), bonjour: referenceSignature('bonjour') };

  test('observeAudio true: current notes of the language are reported, the rest removed', async () => {
    await withPage(handle.browser, chatPage({ rows: rows(sources) }), async (page) => {
      const result = await snapshot(page, { observeAudio: true, language: 'zh' });
      const annotations = Object.fromEntries(result.messages.map((m) => [`${m.id}/${m.part}`, m.annotation]));
      assert.deepEqual(annotations, {
        'VOICENOTE1/body': 's-v',
        'QUOTENOTE1/body': undefined,
        'ENGLISH001/body': undefined,
        'STALE00001/body': undefined,
        'CURRENT001/body': 's-cur',
      });
      assert.deepEqual(await read(page, `[...document.querySelectorAll('[data-velmar-translation]')].map((n) => n.dataset.velmarStamp)`), [
        's-cur',
        's-v',
      ]);
      // The note text never leaks into the message text.
      assert.equal(result.messages.find((m) => m.id === 'CURRENT001').body, 'hello');
    });
  });

  test('observeAudio false removes every note', async () => {
    await withPage(handle.browser, chatPage({ rows: rows(sources) }), async (page) => {
      const result = await snapshot(page, { observeAudio: false });
      assert.ok(result.messages.every((m) => m.annotation === undefined));
      assert.equal(await read(page, `document.querySelectorAll('[data-velmar-translation]').length`), 0);
    });
  });
});

describe('composer bounds', () => {
  test('footer from 400 to 1200 in a window 1200 wide gives [1/3, 0]; no footer, no bounds', async () => {
    const rows = [messageRow({ wireId: wire('ROW0000A'), text: 'A' })];
    const viewport = { width: 1200, height: 720 };
    await withPage(handle.browser, chatPage({ rows, footerStyle: 'margin-left:100px' }), async (page) => {
      assert.deepEqual((await snapshot(page)).composerBounds, [1 / 3, 0]);
    }, { viewport });
    await withPage(handle.browser, chatPage({ rows, footer: false }), async (page) => {
      assert.equal('composerBounds' in (await snapshot(page)), false);
    }, { viewport });
  });
});

describe('voice-note receipt', () => {
  const checkedVoice = (id) =>
    messageRow({ wireId: wire(id, true), out: true, inner: `${voiceInner()}<span data-icon="msg-dblcheck" aria-label=" 已读 "></span>` });

  test('a new outbound voice message with a receipt after the send reports voiceSentId', async () => {
    const rows = [checkedVoice('OLDVOICE01')];
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      await read(page, `(window.__velmarVoiceAttachment = { key: ${JSON.stringify(KEY)}, id: 'op-1', status: 'voice-preview',
        phase: 'review', seconds: 0, sentAt: Date.now(), before: new Set(['OLDVOICE01']), accepted: false }, 1)`);
      assert.equal((await snapshot(page)).voiceSentId, undefined);
      await read(page, `(document.querySelector('[role="application"]').insertAdjacentHTML('beforeend', ${JSON.stringify(checkedVoice('NEWVOICE01'))}), 1)`);
      assert.equal((await snapshot(page)).voiceSentId, 'op-1');
      assert.deepEqual(await read(page, `[window.__velmarVoiceAttachment.accepted, 'sentAt' in window.__velmarVoiceAttachment]`), [true, false]);
      assert.equal((await snapshot(page)).voiceSentId, 'op-1');
    });
  });

  test('after 120 s the send is given up; an operation of another chat is detached', async () => {
    const rows = [checkedVoice('NEWVOICE01')];
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      await read(page, `(window.__velmarVoiceAttachment = { key: ${JSON.stringify(KEY)}, id: 'op-1', status: 'voice-preview',
        sentAt: Date.now() - 121000, before: new Set(), accepted: false }, 1)`);
      assert.equal((await snapshot(page)).voiceSentId, undefined);
      assert.equal(await read(page, `'sentAt' in window.__velmarVoiceAttachment`), false);
      await read(page, `(window.__velmarVoiceAttachment = { key: 'x|Bob', id: 'op-2', accepted: true,
        detach() { window.__detached = true; } }, 1)`);
      assert.equal((await snapshot(page)).voiceSentId, undefined);
      assert.equal(await read(page, 'window.__detached'), true);
    });
  });
});

describe('element index', () => {
  // Stopping another chat's playback watch and detaching another chat's voice-note operation
  // run after the prelude indexed the rows; what they change must show in the same snapshot.
  const work = `(row) => {
    row.querySelector('.bubble').insertAdjacentHTML('beforeend', '<span data-icon="view-once-voice"></span>');
    document.querySelector('[data-id$="ROWGAINED1"] .bubble').insertAdjacentHTML('beforeend', '<span data-testid="media-caption">caption</span>');
  }`;
  const setups = {
    'playback watch stop': `window.__velmarVoicePlayback = { key: 'x|Bob', rows: [], sources: new Map(), videos: new Map(), listener: null,
      stop() { (${work})(document.querySelector('[data-id$="ROWHIDDEN1"]')); } }`,
    'voice-note detach': `window.__velmarVoiceAttachment = { key: 'x|Bob', id: 'op-2',
      detach() { (${work})(document.querySelector('[data-id$="ROWHIDDEN1"]')); } }`,
  };
  for (const [name, setup] of Object.entries(setups)) {
    test(`DOM work of the ${name} shows in the same snapshot`, async () => {
      const rows = [
        messageRow({ wireId: wire('ROWHIDDEN1'), text: 'becomes view-once' }),
        messageRow({ wireId: wire('ROWGAINED1'), inner: '<div style="height:30px"></div>' }),
      ];
      await withPage(handle.browser, chatPage({ rows }), async (page) => {
        await read(page, `(${setup}, 1)`);
        const result = await snapshot(page);
        assert.deepEqual(result.messages.map(({ id, body }) => [id, body]), [['ROWGAINED1', 'caption']]);
      });
    });
  }
});
