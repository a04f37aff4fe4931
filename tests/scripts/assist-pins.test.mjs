// Edges of the assist script that a plausible change would break without another test noticing:
// view bounds, the lookup record's life, text exclusions, the voice take-over, phone-number
// limits, the contact trigger's place, the sign-in visibility rule and the panel search depth.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { fixtureText, htmlPage, withBrowser } from './support/browser.mjs';
import { assist, read, snapshot, withPage } from './assist-support.mjs';
import { chatPage, messageRow, voiceInner } from '../fixtures/whatsapp/chat.mjs';

const handle = withBrowser();
const CLOCK = { clock: { time: new Date('2026-04-18T10:00:00Z') } };
const wire = (id, out = false) => `${out}_8613800138000@c.us_${id}`;
const LID = '123456789012345@lid';
const ids = (result) => result.messages.map((m) => `${m.id}/${m.part}`);

describe('view bounds', () => {
  test('rows behind the header or the footer are out of view, whatever their height', async () => {
    const rows = [
      messageRow({ wireId: wire('ROW0000A'), text: 'A' }),
      messageRow({ wireId: wire('ROW0000B'), text: 'B' }),
      '<div style="height:700px"></div>',
      messageRow({ wireId: wire('ROW0000C'), text: 'C' }),
      messageRow({ wireId: wire('ROW0000D'), text: 'D' }),
      messageRow({ wireId: wire('ROW0000E'), text: 'E' }),
    ];
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      // Heights other than the fixture's usual ones, so no constant can stand in for the edges.
      await read(page, `(document.querySelector('#main > header').style.height = '110px',
        document.querySelector('#main > footer').style.height = '95px', 1)`);
      const edges = await read(page, `[document.querySelector('#main > header').getBoundingClientRect().bottom,
        document.querySelector('#main > footer').getBoundingClientRect().top]`);
      assert.deepEqual(edges, [110, 720 - 95]);
      // Scrolls the conversation so that the row's edge lands at y.
      const place = (id, edge, y) =>
        read(page, `(() => {
          const row = document.querySelector('[data-id$="_${id}"]');
          document.querySelector('.conversation').scrollTop += row.getBoundingClientRect().${edge} - ${y};
          return row.getBoundingClientRect().${edge};
        })()`);

      // Row A ends 20 px above the header's bottom edge: hidden behind it.
      assert.equal(await place('ROW0000A', 'bottom', 90), 90);
      assert.deepEqual(ids(await snapshot(page)), ['B', 'E', 'D', 'C', 'A'].map((row) => `ROW0000${row}/body`));
      // Ending exactly at the header's bottom edge is hidden too.
      assert.equal(await place('ROW0000A', 'bottom', 110), 110);
      assert.deepEqual(ids(await snapshot(page)), ['B', 'E', 'D', 'C', 'A'].map((row) => `ROW0000${row}/body`));

      // Row D starts 20 px below the footer's top edge: hidden behind it, row C above it is shown.
      assert.equal(await place('ROW0000D', 'top', 645), 645);
      assert.deepEqual(ids(await snapshot(page)), ['C', 'E', 'D', 'B', 'A'].map((row) => `ROW0000${row}/body`));
    });
  });
});

describe('contact lookup record', () => {
  test('replaced when the first message leaves the panel, keeping the click of the same chat', async () => {
    const rows = [
      messageRow({ wireId: `false_${LID}_3EB0C0FFEE1234567890`, text: 'first' }),
      messageRow({ wireId: `true_${LID}_3EB0C0FFEE1234567891`, out: true, text: 'second' }),
    ];
    // No contact drawer opens: the click finds nothing.
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      await snapshot(page);
      assert.equal(await read(page, 'window.__fixture.triggerClicks'), 1);
      const startedAt = await read(page, 'window.__quorinContactLookup.startedAt');
      assert.ok(startedAt > 0);

      await page.clock.runFor(1000);
      await read(page, `(document.querySelector('[role="row"]').remove(), 1)`);
      await snapshot(page);
      assert.deepEqual(
        await read(page, `(({ startedAt, retryAfter, anchor }) =>
          [startedAt, retryAfter, anchor === document.querySelector('.message-in,.message-out')])(window.__quorinContactLookup)`),
        [startedAt, startedAt + 4500, true],
      );

      // One click per chat opening: the same chat is not clicked again.
      await page.clock.runFor(3600);
      await snapshot(page);
      assert.equal(await read(page, 'window.__fixture.triggerClicks'), 1);
    }, CLOCK);
  });

  test('login-status deletes it when only the phone-number sign-in link is shown', async () => {
    await withPage(handle.browser, fixtureText('whatsapp/signin-phone-link.html'), async (page) => {
      await read(page, `(window.__quorinContactLookup = { jid: null, number: '8613800138000' }, 1)`);
      assert.deepEqual(await assist(page, { action: 'login-status' }), { status: 'signed-out' });
      assert.equal(await read(page, `'__quorinContactLookup' in window`), false);
    });
  });
});

describe('message text', () => {
  test('link previews and quote authors are not message text; a quoted view-once message gives no quote', async () => {
    const rows = [
      messageRow({
        wireId: wire('PREVIEW001'),
        text: 'see https://example.com',
        inner: '<div data-testid="link-preview"><span class="selectable-text">Example Domain</span></div>',
      }),
      // An author element that no quote marker encloses.
      messageRow({
        wireId: wire('AUTHOR0001'),
        text: 'thanks',
        inner: '<div class="reply-head"><span data-testid="quoted-message-author" class="selectable-text">Bob</span></div>',
      }),
      messageRow({
        wireId: wire('VIEWONCEQ1'),
        text: 'nice photo',
        inner:
          '<div role="button" class="quote-box"><div data-testid="quoted-message" aria-label="引用的消息">' +
          '<span data-testid="quoted-message-author">Alice</span><span data-icon="view-once-image"></span>' +
          '<span class="selectable-text copyable-text">照片</span></div></div>',
      }),
    ];
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      const result = await snapshot(page);
      assert.deepEqual(
        result.messages.map(({ id, part, body }) => [id, part, body]),
        [
          ['VIEWONCEQ1', 'body', 'nice photo'],
          ['AUTHOR0001', 'body', 'thanks'],
          ['PREVIEW001', 'body', 'see https://example.com'],
        ],
      );
    });
  });

  test('a bubble whose voice player lies outside the id element takes the row over; a text bubble does not', async () => {
    const rows = [
      `<div role="row"><div class="message-in"><div data-id="${wire('VOICEOUT01')}"><span class="meta">13:32</span></div>` +
        `${voiceInner()}</div></div>`,
      `<div role="row"><div class="message-in"><div data-id="${wire('TEXTOUT001')}">` +
        `<span class="selectable-text">inside</span></div><span class="selectable-text">beside</span></div></div>`,
    ];
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      const result = await snapshot(page);
      assert.deepEqual(
        result.messages.map(({ id, kind, body }) => [id, kind, body]),
        [
          ['TEXTOUT001', 'text', 'inside'],
          ['VOICEOUT01', 'audio', undefined],
        ],
      );
    });
  });
});

describe('phone numbers', () => {
  test('7 to 15 digits, in titles and in jids', async () => {
    const digits = (count) => '1' + '2'.repeat(count - 1);
    for (const count of [6, 7, 15, 16]) {
      const number = digits(count);
      const valid = count >= 7 && count <= 15;
      const title = `+${number}`;
      await withPage(handle.browser, chatPage({ title, rows: [messageRow({ text: 'hello', sender: title })] }), async (page) => {
        const result = await snapshot(page, { resolveContactNumber: false });
        assert.equal(result.key, valid ? `${number}@c.us|${title}` : `|${title}`, title);
        assert.equal(result.phoneNumber, valid ? number : undefined, title);
      });
      const jid = `${number}@c.us`;
      const rows = [messageRow({ wireId: `false_${jid}_3EB0C0FFEE12`, text: 'hello' })];
      await withPage(handle.browser, chatPage({ title: 'Alice', rows }), async (page) => {
        const result = await snapshot(page, { resolveContactNumber: false });
        assert.equal(result.jid, jid);
        assert.equal(result.phoneNumber, valid ? number : undefined, jid);
      });
    }
  });
});

describe('contact trigger', () => {
  test('a trigger that encloses the header instead of lying inside it is never clicked', async () => {
    const rows = [messageRow({ wireId: `false_${LID}_3EB0C0FFEE1234567890`, text: 'hello' })];
    const html = chatPage({ title: null, headerExtra: '<span title="Alice">Alice</span>', rows });
    await withPage(handle.browser, html, async (page) => {
      await read(page, `(() => {
        const header = document.querySelector('#main > header');
        const wrapper = document.createElement('div');
        wrapper.setAttribute('role', 'button');
        wrapper.addEventListener('click', () => { window.__wrapperClicks = (window.__wrapperClicks || 0) + 1; });
        header.replaceWith(wrapper);
        wrapper.append(header);
        return 1;
      })()`);
      const result = await snapshot(page);
      assert.equal(result.key, `${LID}|Alice`);
      assert.equal(await read(page, 'window.__wrapperClicks || 0'), 0);
      assert.equal(await read(page, 'window.__quorinContactLookup.startedAt'), 0);
    }, CLOCK);
  });
});

describe('sign-in visibility', () => {
  const qr = '<div data-testid="qrcode" style="width:50px;height:50px"></div>';
  const cases = [
    ['a rendered QR code under a hidden attribute counts', `<div hidden style="display:block">${qr}</div>`, 'signed-out'],
    ['a QR code under aria-hidden does not', `<div aria-hidden="true">${qr}</div>`, 'checking'],
    ['a rendered chat list under a hidden attribute counts', '<div hidden style="display:block"><div id="pane-side" style="height:50px"></div></div>', 'signed-in'],
  ];
  for (const [name, body, expected] of cases) {
    test(name, async () => {
      await withPage(handle.browser, htmlPage(body), async (page) => {
        assert.deepEqual(await assist(page, { action: 'login-status' }), { status: expected });
      });
    });
  }
});

describe('panel search', () => {
  test('the composer\'s parent and at most 7 further ancestors are examined', async () => {
    for (const [wrappers, found] of [[6, true], [7, false]]) {
      await withPage(handle.browser, chatPage({ panel: 'bare', rows: [messageRow({ wireId: wire('ROW0000A'), text: 'A' })] }), async (page) => {
        // Each wrapper puts the panel one step further from the composer.
        await read(page, `(() => {
          const composer = document.querySelector('footer [contenteditable]');
          for (let n = 0; n < ${wrappers}; n += 1) {
            const wrapper = document.createElement('div');
            composer.replaceWith(wrapper);
            wrapper.append(composer);
          }
          return 1;
        })()`);
        const result = await snapshot(page);
        assert.equal(result.status, found ? 'active' : 'no-chat', `${wrappers} wrappers`);
      });
    }
  });
});
