// The chat prelude: conversation panel, wire rows, label, chat identity, visible rows.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { htmlPage, withBrowser } from './support/browser.mjs';
import { assist, read, referenceSignature, snapshot, withPage } from './assist-support.mjs';
import { chatPage, messageRow, voiceInner } from '../fixtures/whatsapp/chat.mjs';

const handle = withBrowser();
const PHONE_ID = (id, out = false) => `${out}_8613800138000@c.us_${id}`;

describe('conversation panel', () => {
  const rows = [messageRow({ wireId: PHONE_ID('3EB0C0FFEE1234567890'), text: 'hello' })];
  for (const panel of ['main', 'testid', 'bare']) {
    test(`found as ${panel}`, async () => {
      await withPage(handle.browser, chatPage({ panel, rows }), async (page) => {
        const result = await snapshot(page);
        assert.equal(result.status, 'active');
        assert.equal(result.key, '8613800138000@c.us|Alice');
        assert.deepEqual(result.messages.map((m) => m.body), ['hello']);
      });
    });
  }

  test('no panel, or a panel without jid and label: "no-chat" for every chat action', async () => {
    const pages = [
      htmlPage('<div id="side"><div id="pane-side"></div></div>'),
      chatPage({ title: null, rows: [messageRow({ text: 'no id here' })] }),
      // a composer whose ancestors hold no header
      htmlPage('<div><div class="message-in">x</div><footer><div contenteditable="true"></div></footer></div>'),
    ];
    for (const html of pages) {
      await withPage(handle.browser, html, async (page) => {
        for (const action of ['snapshot', 'fill', 'annotate']) {
          assert.deepEqual(await assist(page, { action, key: '|' }), { status: 'no-chat' });
        }
      });
    }
  });
});

describe('wire ids', () => {
  // [data-id, expected row id or null for a visible row, expected chat jid]
  const cases = [
    ['false_8613800138000@c.us_3EB0C0FFEE1234567890', '3EB0C0FFEE1234567890', '8613800138000@c.us'],
    ['true_8613800138000:12@s.whatsapp.net_ABCDEFGH', 'ABCDEFGH', '8613800138000:12@s.whatsapp.net'],
    ['false_120363025246125486@g.us_3EB0ABCDEF0123_8613800138000@c.us', '3EB0ABCDEF0123', '120363025246125486@g.us'],
    ['false_8613800138000-1600000000@g.us_3EB0ABCDEF0123_12345678901234@lid', '3EB0ABCDEF0123', '8613800138000-1600000000@g.us'],
    ['false_8613800138000@c.us_AB+/=.-_CDEFGH', 'AB+/=.-_CDEFGH', '8613800138000@c.us'],
    ['false_status@broadcast_3EB0ABCDEF0123', null, ''],
    ['false_8613800138000@c.us_ABCDEFG', null, ''], // message id of 7 characters
    ['false_1234@c.us_3EB0C0FFEE12', null, ''], // jid of 4 digits
    ['false_8613800138000@example.com_3EB0C0FFEE12', null, ''],
    ['false_8613800138000@c.us_3EB0C0FFEE12345678@x', null, ''], // run not followed by "_" or the end
    [`false_8613800138000@c.us_${'A'.repeat(181)}`, null, ''], // run longer than 180
    ['maybe_8613800138000@c.us_3EB0C0FFEE12', null, ''],
    ['3EB0C0FFEE1234567890', null, ''], // bare message id
  ];
  test('grammar', async () => {
    for (const [wireId, id, jid] of cases) {
      const html = chatPage({ title: 'Alice', rows: [messageRow({ wireId, text: 'hello' })] });
      await withPage(handle.browser, html, async (page) => {
        const result = await snapshot(page, { resolveContactNumber: false });
        assert.equal(result.jid, jid, wireId);
        assert.equal(result.messages.length, 1, wireId);
        if (id) assert.equal(result.messages[0].id, id, wireId);
        else assert.match(result.messages[0].id, /^visible-[0-9a-z]+-0$/, wireId);
      });
    }
  });

  test('data-message-id serves when data-id is missing; rows of an older jid are not wire rows', async () => {
    const rows = [
      messageRow({ wireId: 'false_8613900000000@c.us_OLDCHAT123456', text: 'old chat' }),
      `<div role="row"><div data-message-id="${PHONE_ID('3EB0MESSAGEID01')}"><div class="message-in">` +
        `<span class="selectable-text">by message id</span></div></div></div>`,
    ];
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      const result = await snapshot(page);
      assert.equal(result.jid, '8613800138000@c.us');
      const ids = result.messages.map((m) => m.id);
      assert.equal(ids[0], '3EB0MESSAGEID01');
      assert.ok(!ids.includes('OLDCHAT123456'));
    });
  });
});

describe('label and chat identity', () => {
  test('label sources and the 160-code-unit cut, never inside a character', async () => {
    const long = 'A'.repeat(170);
    // A group "A" and 90 party poppers: unit 160 is the high half of a pair.
    const party = 'A' + '🎉'.repeat(90);
    const pairs = 'AB' + '🎉'.repeat(90);
    // The same with the last high half there is (U+DBFF).
    const top = 'A' + '\u{10FFFD}'.repeat(90);
    const headers = [
      [`<header><span title="${long}">x</span></header>`, long.slice(0, 160)],
      [`<header><span title="${party}">x</span></header>`, party.slice(0, 159)],
      [`<header><span title="${pairs}">x</span></header>`, pairs.slice(0, 160)],
      [`<header><span title="${top}">x</span></header>`, top.slice(0, 159)],
      ['<header><span title="">  Text Title </span></header>', 'Text Title'],
      ['<header><div role="button" aria-label="联系人信息 Bob">…</div></header>', 'Bob'],
      ['<header><div role="button" aria-label="Contact information  Carol">…</div></header>', 'Carol'],
      ['<header><div>Dave<br>online</div></header>', 'Dave'],
    ];
    for (const [header, label] of headers) {
      const html = htmlPage(
        `<div id="main">${header}<div role="row"><div data-id="${PHONE_ID('3EB0C0FFEE1234567890')}">` +
          `<div class="message-in"><span class="selectable-text">hi</span></div></div></div></div>`,
      );
      await withPage(handle.browser, html, async (page) => {
        const result = await snapshot(page);
        assert.equal(result.label, label);
        assert.equal(result.key, `8613800138000@c.us|${label}`);
      });
    }
    assert.equal(pairs.slice(0, 160).length, 160);
  });

  test('chats without message ids take the jid from a phone-number title', async () => {
    const titles = [
      ['+86 138 0013 8000', '8613800138000'],
      ['\u202A+1 (415) 555-2671\u202C', '14155552671'],
      ['+44 20 7946 0958', '442079460958'],
    ];
    for (const [title, digits] of titles) {
      const html = chatPage({ title, rows: [messageRow({ text: 'hello', sender: title })] });
      await withPage(handle.browser, html, async (page) => {
        const result = await snapshot(page);
        assert.equal(result.jid, `${digits}@c.us`);
        assert.equal(result.key, `${digits}@c.us|${title}`);
        assert.equal(result.phoneNumber, digits);
        assert.equal(await read(page, 'window.__fixture.triggerClicks'), 0);
      });
    }
  });

  test('titles that are no phone number leave the jid empty', async () => {
    for (const title of ['+1 234', '+0 138 0013 8000', '8613800138000', '+86 138 0013 8000 ext']) {
      const html = chatPage({ title, rows: [messageRow({ text: 'hello', sender: title })] });
      await withPage(handle.browser, html, async (page) => {
        const result = await snapshot(page, { resolveContactNumber: false });
        assert.equal(result.key, `|${title}`);
        assert.equal(result.phoneNumber, undefined);
      });
    }
  });

  test('group chats have no phone number and never open the contact panel', async () => {
    const rows = [messageRow({ wireId: 'false_120363025246125486@g.us_3EB0ABCDEF0123_12345678901234@lid', text: 'hi' })];
    await withPage(handle.browser, chatPage({ title: 'Team', rows }), async (page) => {
      const result = await snapshot(page);
      assert.equal(result.key, '120363025246125486@g.us|Team');
      assert.equal(result.phoneNumber, undefined);
      assert.equal(await read(page, 'window.__fixture.triggerClicks'), 0);
    });
  });

  test('a stale key gives "chat-changed" to every chat action but snapshot', async () => {
    const rows = [messageRow({ wireId: PHONE_ID('3EB0C0FFEE1234567890'), text: 'hello' })];
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      for (const action of ['translate-draft', 'annotate', 'attach', 'prepare-voice-note', 'fill', 'audio', 'video-chunk']) {
        assert.deepEqual(await assist(page, { action, key: '8613800138000@c.us|Bob' }), { status: 'chat-changed' }, action);
      }
      assert.equal((await snapshot(page, { key: 'anything' })).status, 'active');
    });
  });

  test('snapshot moves the draft guard to the chat and drops an offer of another chat', async () => {
    const rows = [messageRow({ wireId: PHONE_ID('3EB0C0FFEE1234567890'), text: 'hello' })];
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      const key = '8613800138000@c.us|Alice';
      await read(page, `(window.__waTranslationGuard = { activeKey: 'x|Bob', conflict: { nonce: 'n' }, bound: true, writing: false }, 1)`);
      await assist(page, { action: 'fill', key: 'x|Bob' });
      assert.equal(await read(page, 'window.__waTranslationGuard.activeKey'), 'x|Bob');
      await snapshot(page);
      assert.deepEqual(await read(page, 'window.__waTranslationGuard'), { activeKey: key, conflict: null, bound: true, writing: false });
      await read(page, `(window.__waTranslationGuard.conflict = { nonce: 'm' }, 1)`);
      await snapshot(page);
      assert.deepEqual(await read(page, 'window.__waTranslationGuard.conflict'), { nonce: 'm' });
    });
  });
});

describe('visible rows', () => {
  test('identical rows get -0 and -1 in document order; direction from class, sender line or label', async () => {
    const same = { text: 'same text', time: '13:32, 18/04/2026' };
    const rows = [
      messageRow(same),
      messageRow(same),
      // no message-in/-out class: outbound by the sender line
      `<div role="row"><div class="copyable-text" data-pre-plain-text="[13:40, 18/04/2026] 你: ">` +
        `<span class="selectable-text">from me</span></div></div>`,
      // outbound by an aria-label
      `<div role="row" aria-label="You: sent by label"><span dir="auto" data-testid="msg-text">sent by label</span></div>`,
      // inbound: one of the labels is the chat label
      `<div role="row"><span aria-label="Alice:">x</span><span class="selectable-text">by label</span></div>`,
      // no message at all: a date divider
      `<div role="row"><span>今天</span></div>`,
    ];
    await withPage(handle.browser, chatPage({ title: 'Alice', rows }), async (page) => {
      const result = await snapshot(page, { resolveContactNumber: false });
      const base = referenceSignature('[13:32, 18/04/2026] Alice: ||same text13:32');
      assert.deepEqual(
        result.messages.map(({ id, direction, body }) => [id.replace(/-[0-9a-z]+-/, '-*-'), direction, body]).reverse(),
        [
          ['visible-*-0', 'inbound', 'same text'],
          ['visible-*-1', 'inbound', 'same text'],
          ['visible-*-0', 'outbound', 'from me'],
          ['visible-*-0', 'outbound', 'sent by label'],
          ['visible-*-0', 'inbound', 'by label'],
        ],
      );
      const ids = result.messages.map((m) => m.id).reverse();
      assert.equal(ids[0], `visible-${base}-0`);
      assert.equal(ids[1], `visible-${base}-1`);
    });
  });

  test('a visible row with its own data-id is named after it and keeps the name when its text changes', async () => {
    const rows = [messageRow({ text: 'first', rowAttrs: 'data-id="3EB0C0FFEE1234567890"' })];
    await withPage(handle.browser, chatPage({ title: '+86 138 0013 8000', rows }), async (page) => {
      const expected = `visible-${referenceSignature('3EB0C0FFEE1234567890')}-0`;
      assert.equal((await snapshot(page)).messages[0].id, expected);
      await read(page, `(document.querySelector('.selectable-text span').textContent = 'edited', 1)`);
      const after = await snapshot(page);
      assert.equal(after.messages[0].id, expected);
      assert.equal(after.messages[0].body, 'edited');
    });
  });

  test('a voice row without id keeps its id while its timer runs, and gets a new one in another chat', async () => {
    const rows = [messageRow({ inner: voiceInner({ timer: '0:07' }) })];
    await withPage(handle.browser, chatPage({ title: '+86 138 0013 8000', rows }), async (page) => {
      const first = (await snapshot(page)).messages[0];
      assert.equal(first.kind, 'audio');
      await read(page, `(document.querySelector('.timer').textContent = '0:03', 1)`);
      assert.equal((await snapshot(page)).messages[0].id, first.id);
      // The same element seen under another chat key starts over.
      await read(page, `(document.querySelector('header span[title]').title = '+86 138 0013 8001', 1)`);
      const other = (await snapshot(page)).messages[0];
      assert.notEqual(other.id, first.id);
      assert.match(other.id, /^visible-[0-9a-z]+-0$/);
    });
  });

  test('a wire id on an inner element hands the row over to the voice bubble', async () => {
    const rows = [
      `<div role="row"><div class="message-in" style="padding:4px">` +
        `<div data-message-id="${PHONE_ID('3EB0VOICE0000001')}"><span class="meta">13:30</span></div>` +
        `${voiceInner()}</div></div>`,
    ];
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      const result = await snapshot(page);
      assert.deepEqual(
        result.messages.map(({ id, kind }) => ({ id, kind })),
        [{ id: '3EB0VOICE0000001', kind: 'audio' }],
      );
    });
  });
});
