// Translation notes: placement, form, voice bubbles, updates and removal, and no mutation
// for a repeated annotate.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { withBrowser } from './support/browser.mjs';
import { assist, read, referenceSignature, snapshot, withPage } from './assist-support.mjs';
import { chatPage, escapeHtml, messageRow, noteHtml, voiceBubbleRow } from '../fixtures/whatsapp/chat.mjs';

const handle = withBrowser();
const KEY = '8613800138000@c.us|Alice';
const wire = (id, out = false) => `${out}_8613800138000@c.us_${id}`;
const annotate = (page, items, language = 'zh') => assist(page, { action: 'annotate', key: KEY, items, language });

const voiceRow = (id, options = {}) => voiceBubbleRow({ wireId: wire(id, options.out), ...options });

// What a test needs to know about every note in the page.
const NOTES = `[...document.querySelectorAll('[data-velmar-translation]')].map((note) => {
  const row = note.closest('[data-id]');
  const value = note.querySelector(':scope > [data-velmar-translation-value]');
  const original = note.querySelector(':scope > [data-velmar-original]');
  return {
    row: row ? row.dataset.id.split('_').pop() : null,
    part: note.dataset.velmarTranslation,
    host: note.parentElement.className || note.parentElement.getAttribute('data-testid') || note.parentElement.tagName,
    last: note.parentElement.lastElementChild === note,
    attributes: Object.fromEntries([...note.attributes].filter((a) => a.name !== 'style').map((a) => [a.name, a.value])),
    children: [...note.children].map((child) => child.tagName.toLowerCase() + (child.hasAttribute('data-velmar-original') ? '[original]' : '') + (child.hasAttribute('data-velmar-translation-value') ? '[value]' : '')),
    text: value ? value.textContent : null,
    original: original ? original.textContent : null,
    style: note.style,
    html: value ? value.innerHTML : null,
  };
})`;
const notes = (page) =>
  read(page, `${NOTES}.map((n) => ({ ...n, style: {
    color: n.style.color, font: n.style.font, margin: n.style.margin, padding: n.style.padding,
    borderTop: n.style.borderTop, borderRadius: n.style.borderRadius, background: n.style.background,
    whiteSpace: n.style.whiteSpace, display: n.style.display, width: n.style.width, direction: n.style.direction,
  } }))`);

describe('body and quote notes', () => {
  test('placement, attributes, children, labels, styles; texts as plain text', async () => {
    const rows = [
      messageRow({ wireId: wire('BODYQUOTE1'), text: 'Hello there', quote: { text: 'Your offer' } }),
      messageRow({ wireId: wire('OUTBOUND01', true), out: true, text: 'Price is 5 USD' }),
    ];
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      const result = await annotate(page, [
        { id: 'BODYQUOTE1', text: '<b>你好</b>', source: referenceSignature('Hello there'), stamp: 'st-1' },
        { id: 'BODYQUOTE1', part: 'quote', text: '你的报价', source: referenceSignature('Your offer'), stamp: 'st-2' },
        { id: 'OUTBOUND01', part: '', text: '价格是5美元' },
        { id: 'NOSUCHROW1', text: 'ignored' },
      ]);
      assert.deepEqual(result, { status: 'annotated' });
      const [body, quote, outbound, ...rest] = await notes(page);
      assert.equal(rest.length, 0);

      assert.equal(body.row, 'BODYQUOTE1');
      assert.equal(body.host, 'copyable-text', 'inside the sender-line shell');
      assert.equal(body.last, true);
      assert.deepEqual(body.attributes, {
        'data-velmar-translation': 'body',
        dir: 'auto',
        'data-velmar-language': 'zh',
        'data-velmar-stamp': 'st-1',
        'data-velmar-source': referenceSignature('Hello there'),
        'aria-label': '译文',
      });
      assert.deepEqual(body.children, ['span[value]']);
      assert.equal(body.text, '<b>你好</b>');
      assert.equal(body.html, '&lt;b&gt;你好&lt;/b&gt;');
      assert.deepEqual(body.style, {
        color: 'rgb(17, 101, 92)',
        font: '13px / 1.5 system-ui, sans-serif',
        margin: '5px 0px 1px',
        padding: '5px 2px 0px',
        borderTop: '1px dashed rgba(66, 118, 114, 0.333)',
        borderRadius: '',
        background: '',
        whiteSpace: 'pre-wrap',
        display: 'block',
        width: '',
        direction: '',
      });

      // Quote note: after the quoted-message box, inside the box's parent.
      assert.equal(quote.part, 'quote');
      assert.equal(quote.host, 'bubble');
      assert.equal(
        await read(page, `(() => { const box = document.querySelector('.quote-box'), note = document.querySelector('[data-velmar-translation="quote"]');
          return box.parentElement === note.parentElement && Boolean(box.compareDocumentPosition(note) & Node.DOCUMENT_POSITION_FOLLOWING); })()`),
        true,
      );
      assert.equal(quote.attributes['aria-label'], '引用译文');
      assert.deepEqual(quote.children, ['strong', 'span[value]']);
      assert.equal(quote.style.color, 'rgb(59, 88, 81)');
      assert.equal(quote.style.font, '12px / 1.5 system-ui, sans-serif');
      assert.deepEqual(
        await read(page, `(() => { const s = document.querySelector('[data-velmar-translation="quote"] > strong'); return [s.textContent, s.style.display, s.style.fontSize]; })()`),
        ['引用译文', 'block', '11px'],
      );

      assert.equal(outbound.row, 'OUTBOUND01');
      assert.equal(outbound.attributes['data-velmar-stamp'], '');
      assert.equal(outbound.attributes['data-velmar-source'], '');

      // The next snapshot reports the notes as current; a text note placed without source
      // does not match the row's signature and is dropped.
      const entries = (await snapshot(page, { observeAudio: true })).messages;
      assert.deepEqual(
        entries.map(({ id, part, annotation }) => [id, part, annotation]),
        [
          ['OUTBOUND01', 'body', undefined],
          ['BODYQUOTE1', 'body', 'st-1'],
          ['BODYQUOTE1', 'quote', 'st-2'],
        ],
      );
    });
  });

  test('updates in place; duplicates, untouched rows, stale source, empty items', async () => {
    const rows = [
      messageRow({ wireId: wire('ROW000001'), text: 'one', quote: { text: 'q1' } }),
      messageRow({ wireId: wire('ROW000002'), text: 'two' }),
      messageRow({ wireId: wire('ROW000003'), text: 'three' }),
    ];
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      const source = referenceSignature;
      await annotate(page, [
        { id: 'ROW000001', text: 'first', source: source('one') },
        { id: 'ROW000001', part: 'quote', text: 'q-first', source: source('q1') },
        { id: 'ROW000002', text: 'zwei', source: source('two'), stamp: 'a' },
        { id: 'ROW000003', text: 'drei', source: source('three') },
      ]);
      // Later duplicate wins; rows not mentioned keep their notes; a stale source leaves the
      // existing note as it was.
      await annotate(page, [
        { id: 'ROW000001', text: 'early', source: source('one') },
        { id: 'ROW000001', part: 'body', text: 'late', stamp: 'b', source: source('one') },
        { id: 'ROW000002', text: 'stale', source: referenceSignature('not two any more') },
      ]);
      const brief = async () => (await notes(page)).map((n) => [n.row, n.part, n.text, n.attributes['data-velmar-stamp']]);
      assert.deepEqual(await brief(), [
        ['ROW000001', 'body', 'late', 'b'],
        ['ROW000001', 'quote', 'q-first', ''],
        ['ROW000002', 'body', 'zwei', 'a'],
        ['ROW000003', 'body', 'drei', ''],
      ]);
      assert.equal(await read(page, `document.querySelectorAll('[data-velmar-translation]').length`), 4);

      // The row's text changes: a note of the old text stays through annotate with the old
      // source, and the next snapshot removes it.
      await read(page, `(document.querySelector('[data-id$="ROW000002"] .selectable-text span').textContent = 'two, edited', 1)`);
      await annotate(page, [{ id: 'ROW000002', text: 'neu', source: referenceSignature('two') }]);
      assert.deepEqual((await brief())[2], ['ROW000002', 'body', 'zwei', 'a']);
      const entry = (await snapshot(page, { observeAudio: true })).messages.find((m) => m.id === 'ROW000002');
      assert.equal(entry.annotation, undefined);
      assert.equal((await brief()).length, 3);

      // Empty items remove every row's first body and quote note.
      await read(page, `(document.querySelector('[data-id$="ROW000003"] .bubble').insertAdjacentHTML('beforeend', ${JSON.stringify(noteHtml())}), 1)`);
      await annotate(page, []);
      assert.deepEqual(await brief(), [['ROW000003', 'body', null, 's1']]);
    });
  });

  test('an item whose part or source is there but not a string is passed over', async () => {
    const rows = [messageRow({ wireId: wire('ODDITEMS01'), text: 'hello', quote: { text: 'q' } })];
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      const items = [
        { part: 1 }, { part: null }, { part: ['quote'] }, { part: { toString: 'quote' } },
        { source: 5 }, { source: null }, { source: true }, { part: 'quote', source: 0 },
      ];
      // As the native side hands them on: JSON values.
      const wireItems = JSON.parse(JSON.stringify(items.map((odd) => ({ id: 'ODDITEMS01', text: 'x', ...odd }))));
      for (const item of wireItems) {
        assert.deepEqual(await annotate(page, [item]), { status: 'annotated' });
        assert.deepEqual(await notes(page), [], JSON.stringify(item));
      }
      // A well-formed item after a malformed one for the same row and part is shown.
      await annotate(page, [{ id: 'ODDITEMS01', text: 'bad', source: 7 }, { id: 'ODDITEMS01', text: 'good' }]);
      assert.deepEqual((await notes(page)).map((n) => n.text), ['good']);
    });
  });

  test('a note moved elsewhere in the row goes back to its host; a note without value element is made anew', async () => {
    const rows = [messageRow({ wireId: wire('MOVEDNOTE1'), text: 'hello' })];
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      await read(page, `(document.querySelector('[data-id$="MOVEDNOTE1"] .bubble').insertAdjacentHTML('afterbegin', ${JSON.stringify(noteHtml({ text: 'old' }))}), 1)`);
      await annotate(page, [{ id: 'MOVEDNOTE1', text: 'new' }]);
      const [note] = await notes(page);
      assert.deepEqual([note.host, note.text, note.children], ['copyable-text', 'new', ['span[value]']]);
      await read(page, `(document.querySelector('[data-id$="MOVEDNOTE1"] .bubble').prepend(document.querySelector('[data-velmar-translation]')), 1)`);
      await annotate(page, [{ id: 'MOVEDNOTE1', text: 'new' }]);
      assert.equal((await notes(page))[0].host, 'copyable-text');
    });
  });
});

describe('voice notes', () => {
  test('painted bubble with an absolute time stamp; unpainted with a time stamp in the flow', async () => {
    const rows = [voiceRow('VOICEPAINT', { painted: true, absoluteTime: true }), voiceRow('VOICEPLAIN', { painted: false, absoluteTime: false, out: true })];
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      await annotate(page, [
        { id: 'VOICEPAINT', text: '你好', original: 'Hello', stamp: 'v1' },
        { id: 'VOICEPLAIN', text: '再见', stamp: 'v2' },
      ]);
      const [painted, plain] = await notes(page);
      assert.equal(painted.host, 'voice-bubble');
      assert.equal(painted.attributes['data-velmar-voice'], 'inline');
      assert.equal(painted.attributes['data-velmar-layout'], 'row');
      assert.equal(painted.attributes['aria-label'], '语音原文和译文');
      assert.deepEqual(painted.children, ['div[original]', 'span[value]']);
      assert.equal(painted.original, '原文：Hello');
      assert.deepEqual(
        [painted.style.padding, painted.style.margin, painted.style.borderRadius, painted.style.width, painted.style.direction],
        ['6px 9px 21px', '3px 0px 0px', '0px', '100%', 'ltr'],
      );
      assert.match(painted.style.background, /transparent/);
      assert.equal(painted.style.borderTop, '1px dashed rgba(96, 140, 136, 0.31)');
      assert.deepEqual(
        await read(page, `(() => {
          const note = document.querySelector('[data-id$="VOICEPAINT"] [data-velmar-translation]');
          const o = note.querySelector('[data-velmar-original]'), v = note.querySelector('[data-velmar-translation-value]');
          return [o.getAttribute('dir'), o.style.color, o.style.marginBottom, v.style.display, v.style.borderTop, v.style.paddingTop,
                  getComputedStyle(note).flexBasis, note.style.gridColumn, note.style.containerType];
        })()`),
        ['auto', 'var(--primary-strong, #18262a)', '6px', 'block', '1px dashed rgba(66, 118, 114, 0.333)', '6px', 'auto', '1 / -1', 'inline-size'],
      );

      assert.equal(plain.host, 'voice-bubble', 'the fallback bubble');
      assert.equal(plain.attributes['aria-label'], '译文');
      assert.deepEqual(
        [plain.style.padding, plain.style.margin, plain.style.borderRadius, plain.style.background],
        ['6px 9px 7px', '0px', '0px 0px 8px 8px', 'var(--outgoing-background, #d9fdd3)'],
      );
      assert.equal(await read(page, `document.querySelectorAll('#velmar-voice-layout').length`), 1);
      // The note sits on a line of its own in the bubble (the style sheet wraps the row).
      assert.equal(await read(page, `getComputedStyle(document.querySelector('[data-id$="VOICEPAINT"] .voice-bubble')).flexWrap`), 'wrap');

      // The same item without its original: the line goes, the label follows.
      await annotate(page, [{ id: 'VOICEPAINT', text: '你好', stamp: 'v1' }]);
      const [again] = await notes(page);
      assert.deepEqual(again.children, ['span[value]']);
      assert.equal(again.attributes['aria-label'], '译文');
      assert.equal(await read(page, `document.querySelector('[data-id$="VOICEPAINT"] [data-velmar-translation-value]').style.borderTopStyle`), 'none');
      assert.equal(await read(page, `document.querySelectorAll('#velmar-voice-layout').length`), 1);

      // Voice entries report their note (empty source).
      const entries = (await snapshot(page, { observeAudio: true })).messages;
      assert.deepEqual(entries.map((m) => [m.id, m.kind, m.annotation]), [['VOICEPLAIN', 'audio', 'v2'], ['VOICEPAINT', 'audio', 'v1']]);
    });
  });

  test('a plain body note in a row that became a voice row is made anew as an inline note', async () => {
    await withPage(handle.browser, chatPage({ rows: [voiceRow('VOICENOTE1')] }), async (page) => {
      await read(page, `(document.querySelector('.voice-bubble').insertAdjacentHTML('beforeend', ${JSON.stringify(noteHtml({ source: '' }).replace('>译文<', '><span data-velmar-translation-value dir="auto">old</span><'))}), 1)`);
      await annotate(page, [{ id: 'VOICENOTE1', text: 'new' }]);
      const found = await notes(page);
      assert.equal(found.length, 1);
      assert.equal(found[0].attributes['data-velmar-voice'], 'inline');
      assert.equal(found[0].text, 'new');
    });
  });

  test('a note is made anew when its row gains or loses a voice player; the language is the one asked for', async () => {
    // Each case: what happens to the player before the first annotate, and between the two.
    const cases = {
      gains: ['(window.__player = document.querySelector(\'.voice-player\')).remove()', "document.querySelector('.voice-bubble').prepend(window.__player)", 'inline'],
      loses: ['0', "document.querySelector('.voice-player').remove()", undefined],
    };
    for (const [name, [first, between, voice]] of Object.entries(cases)) {
      await withPage(handle.browser, chatPage({ rows: [voiceRow('VOICEMOVE1')] }), async (page) => {
        await read(page, `(${first}, 1)`);
        await annotate(page, [{ id: 'VOICEMOVE1', text: 'first' }]);
        await read(page, `(window.__note = document.querySelector('[data-velmar-translation]'), ${between}, 1)`);
        await annotate(page, [{ id: 'VOICEMOVE1', text: 'second' }], 'ja');
        const [note, ...rest] = await notes(page);
        assert.equal(rest.length, 0, name);
        assert.equal(note.text, 'second', name);
        assert.equal(note.attributes['data-velmar-voice'], voice, name);
        assert.equal(note.attributes['data-velmar-language'], 'ja', name);
        assert.equal(await read(page, `document.querySelector('[data-velmar-translation]') === window.__note`), false, name);
      });
    }
  });
});

test('a repeated identical annotate makes no DOM mutation', async () => {
  const rows = [
    messageRow({ wireId: wire('REPEAT0001'), text: 'Hello', quote: { text: 'Earlier' } }),
    voiceRow('REPEAT0002'),
    voiceRow('REPEAT0003', { painted: false, absoluteTime: false, out: true }),
  ];
  const items = [
    { id: 'REPEAT0001', text: '你好', source: referenceSignature('Hello'), stamp: 'a' },
    { id: 'REPEAT0001', part: 'quote', text: '之前', source: referenceSignature('Earlier'), stamp: 'b' },
    { id: 'REPEAT0002', text: '语音', original: 'voice words', stamp: 'c' },
    { id: 'REPEAT0003', text: escapeHtml('x & y'), stamp: 'd' },
  ];
  await withPage(handle.browser, chatPage({ rows }), async (page) => {
    await annotate(page, items);
    const before = await read(page, `document.getElementById('main').innerHTML`);
    // The callback keeps what it is given: records delivered between evaluations are gone from
    // takeRecords() by the time the next evaluation runs.
    await read(page, `(window.__seen = [], window.__watch = new MutationObserver((records) => window.__seen.push(...records)), window.__watch.observe(document, { subtree: true, childList: true, attributes: true, characterData: true }), 1)`);
    await annotate(page, items);
    const seen = `[...window.__seen, ...window.__watch.takeRecords()].map((r) => r.type + ' ' + (r.attributeName || ''))`;
    assert.deepEqual(await read(page, seen), []);
    // The watch sees writes of a value already there.
    await read(page, `(() => {
      const note = document.querySelector('[data-velmar-translation]');
      note.setAttribute('data-velmar-stamp', note.getAttribute('data-velmar-stamp'));
      const value = note.querySelector('[data-velmar-translation-value]');
      value.textContent = value.textContent;
      return 1;
    })()`);
    assert.deepEqual(await read(page, seen), ['attributes data-velmar-stamp', 'childList ']);
    assert.equal(await read(page, `document.getElementById('main').innerHTML`), before);
    assert.equal(await read(page, `document.querySelectorAll('[data-velmar-translation]').length`), 4);
  });
});
