// The contact number lookup through WhatsApp's contact-info panel.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { withBrowser } from './support/browser.mjs';
import { assist, read, snapshot, withPage } from './assist-support.mjs';
import { chatPage, contactDrawer, messageRow } from '../fixtures/whatsapp/chat.mjs';

const handle = withBrowser();
const CLOCK = { clock: { time: new Date('2026-04-18T10:00:00Z') } };
const LID = '123456789012345@lid';
const lidRows = (jid = LID) => [
  messageRow({ wireId: `false_${jid}_3EB0C0FFEE1234567890`, text: 'hello' }),
  messageRow({ wireId: `true_${jid}_3EB0C0FFEE1234567891`, out: true, text: 'hi' }),
];
const clicks = (page) => read(page, 'window.__fixture');
const drawerOpen = (page) => read(page, `Boolean(document.getElementById('drawer'))`);

describe('contact number lookup', () => {
  for (const lang of ['zh-Hans', 'zh-Hant', 'en']) {
    test(`private ids (${lang}): click, read within 4500 ms, close, then answer from the record`, async () => {
      const html = chatPage({ lang, rows: lidRows(), drawerOnClick: contactDrawer({ lang }) });
      await withPage(handle.browser, html, async (page) => {
        const first = await snapshot(page);
        assert.equal(first.key, `${LID}|Alice`);
        assert.equal(first.phoneNumber, undefined);
        assert.deepEqual(await clicks(page), { triggerClicks: 1, closeClicks: 0 });
        assert.equal(await drawerOpen(page), true);

        await page.clock.runFor(1000);
        const second = await snapshot(page);
        assert.equal(second.phoneNumber, '8613800138000');
        assert.equal(second.key, `${LID}|Alice`);
        assert.deepEqual(await clicks(page), { triggerClicks: 1, closeClicks: 1 });
        assert.equal(await drawerOpen(page), false);

        const third = await snapshot(page);
        assert.equal(third.phoneNumber, '8613800138000');
        assert.deepEqual(await clicks(page), { triggerClicks: 1, closeClicks: 1 });
      }, CLOCK);
    });
  }

  test('a panel the user opened is read and stays open', async () => {
    const html = chatPage({ rows: lidRows(), drawer: contactDrawer({ lang: 'en' }) });
    await withPage(handle.browser, html, async (page) => {
      assert.equal((await snapshot(page)).phoneNumber, '8613800138000');
      assert.deepEqual(await clicks(page), { triggerClicks: 0, closeClicks: 0 });
      assert.equal(await drawerOpen(page), true);
    }, CLOCK);
  });

  test('other actions neither open nor read the panel', async () => {
    const key = `${LID}|Alice`;
    const html = chatPage({ rows: lidRows(), drawerOnClick: contactDrawer() });
    await withPage(handle.browser, html, async (page) => {
      await assist(page, { action: 'fill', key });
      await assist(page, { action: 'annotate', key, items: [] });
      assert.deepEqual(await clicks(page), { triggerClicks: 0, closeClicks: 0 });
      assert.equal(await read(page, 'window.__quorinContactLookup.startedAt'), 0);
      assert.equal(await read(page, 'window.__quorinContactLookup.cardHeading'), null);
    }, CLOCK);
  });

  test('without message ids: the key gains the number once a snapshot found it', async () => {
    const html = chatPage({ rows: [messageRow({ text: 'hello' })], drawerOnClick: contactDrawer() });
    await withPage(handle.browser, html, async (page) => {
      assert.equal((await snapshot(page, { resolveContactNumber: false })).key, '|Alice');
      assert.deepEqual(await clicks(page), { triggerClicks: 0, closeClicks: 0 });
      assert.equal((await snapshot(page)).key, '|Alice');
      assert.deepEqual(await clicks(page), { triggerClicks: 1, closeClicks: 0 });
      await page.clock.runFor(300);
      const found = await snapshot(page);
      assert.equal(found.key, '8613800138000@c.us|Alice');
      assert.equal(found.jid, '8613800138000@c.us');
      assert.equal(found.phoneNumber, '8613800138000');
      assert.deepEqual(await assist(page, { action: 'fill', key: '|Alice' }), { status: 'chat-changed' });
    }, CLOCK);
  });

  test('one click per record: a panel that never appears is not clicked again; the user may still open it', async () => {
    const html = chatPage({ rows: lidRows() });
    await withPage(handle.browser, html, async (page) => {
      await snapshot(page);
      await page.clock.runFor(5000);
      await snapshot(page);
      await page.clock.runFor(5000);
      await snapshot(page);
      assert.deepEqual(await clicks(page), { triggerClicks: 1, closeClicks: 0 });
      // Given up; now the user opens the panel: read, and left open.
      await read(page, `(document.getElementById('app').insertAdjacentHTML('beforeend', ${JSON.stringify(contactDrawer())}), 1)`);
      assert.equal((await snapshot(page)).phoneNumber, '8613800138000');
      assert.deepEqual(await clicks(page), { triggerClicks: 1, closeClicks: 0 });
      assert.equal(await drawerOpen(page), true);
    }, CLOCK);
  });

  test('a panel with two numbers, or without the chat label, yields no number and no new click; it is closed after the window', async () => {
    for (const drawer of [
      contactDrawer({ numbers: ['+86 138 0013 8000', '+86 139 0000 0000'] }),
      contactDrawer({ name: 'Somebody else' }),
    ]) {
      const html = chatPage({ rows: lidRows(), drawerOnClick: drawer });
      await withPage(handle.browser, html, async (page) => {
        await snapshot(page);
        for (let round = 0; round < 2; round += 1) {
          await page.clock.runFor(2000);
          assert.equal((await snapshot(page)).phoneNumber, undefined);
        }
        assert.deepEqual(await clicks(page), { triggerClicks: 1, closeClicks: 0 });
        await page.clock.runFor(600);
        assert.equal((await snapshot(page)).phoneNumber, undefined);
        assert.deepEqual(await clicks(page), { triggerClicks: 1, closeClicks: 1 });
        await page.clock.runFor(5000);
        await snapshot(page);
        assert.deepEqual(await clicks(page), { triggerClicks: 1, closeClicks: 1 });
      }, CLOCK);
    }
  });

  test('a panel left over from the previous chat is not read for the next one', async () => {
    const html = chatPage({ rows: lidRows(), drawer: contactDrawer({ name: 'Alice' }) });
    await withPage(handle.browser, html, async (page) => {
      assert.equal((await snapshot(page)).phoneNumber, '8613800138000');
      // Switch to Bob's chat while the same panel element now shows Bob's name.
      await read(page, `(() => {
        document.querySelector('header span[title]').title = 'Bob';
        for (const row of document.querySelectorAll('[data-id]')) row.dataset.id = row.dataset.id.replace('${LID}', '987654321098765@lid');
        for (const span of document.querySelectorAll('#drawer span')) if (span.textContent === 'Alice') span.textContent = 'Bob';
        return 1;
      })()`);
      const result = await snapshot(page);
      assert.equal(result.key, '987654321098765@lid|Bob');
      assert.equal(result.phoneNumber, undefined);
      assert.deepEqual(await clicks(page), { triggerClicks: 0, closeClicks: 0 });
    }, CLOCK);
  });

  test('a chat switch while the panel was opening delays the next click until 4500 ms after it', async () => {
    const html = chatPage({ rows: lidRows() });
    await withPage(handle.browser, html, async (page) => {
      await snapshot(page);
      await read(page, `(() => {
        document.querySelector('header span[title]').title = 'Bob';
        for (const row of document.querySelectorAll('[data-id]')) row.dataset.id = row.dataset.id.replace('${LID}', '987654321098765@lid');
        return 1;
      })()`);
      await page.clock.runFor(1000);
      await snapshot(page);
      assert.equal((await clicks(page)).triggerClicks, 1);
      await page.clock.runFor(3600);
      await snapshot(page);
      assert.equal((await clicks(page)).triggerClicks, 2);
    }, CLOCK);
  });

  // WhatsApp re-renders an open chat's header, rows and chat-list entry at will.
  const rerender = (page) =>
    read(page, `(() => {
      for (const element of [document.querySelector('#main header'), document.querySelector('#main [role="row"]'),
                             document.querySelector('#pane-side [aria-selected="true"]')]) element.replaceWith(element.cloneNode(true));
      return 1;
    })()`);

  test('without message ids: the key and the number survive re-renders, with one click and the panel closed', async () => {
    const rows = [messageRow({ text: 'hello' }), messageRow({ text: 'again' })];
    const html = chatPage({ rows, drawerOnClick: contactDrawer() });
    await withPage(handle.browser, html, async (page) => {
      assert.equal((await snapshot(page)).key, '|Alice');
      await rerender(page);
      await page.clock.runFor(500);
      const found = await snapshot(page);
      assert.equal(found.key, '8613800138000@c.us|Alice');
      assert.deepEqual(await clicks(page), { triggerClicks: 1, closeClicks: 1 });
      for (let round = 0; round < 3; round += 1) {
        await rerender(page);
        await page.clock.runFor(3000);
        assert.equal((await snapshot(page)).key, '8613800138000@c.us|Alice');
      }
      assert.deepEqual(await clicks(page), { triggerClicks: 1, closeClicks: 1 });
    }, CLOCK);
  });

  test('a panel without phone section that the lookup opened is closed after the window, also across a re-render', async () => {
    const html = chatPage({ rows: lidRows(), drawerOnClick: contactDrawer({ numbers: [] }) });
    await withPage(handle.browser, html, async (page) => {
      await snapshot(page);
      await page.clock.runFor(1000);
      await snapshot(page);
      await rerender(page);
      await page.clock.runFor(2000);
      await snapshot(page);
      assert.deepEqual(await clicks(page), { triggerClicks: 1, closeClicks: 0 });
      await page.clock.runFor(1600);
      assert.equal((await snapshot(page)).phoneNumber, undefined);
      assert.deepEqual(await clicks(page), { triggerClicks: 1, closeClicks: 1 });
      assert.equal(await drawerOpen(page), false);
      await page.clock.runFor(10_000);
      await rerender(page);
      await snapshot(page);
      assert.deepEqual(await clicks(page), { triggerClicks: 1, closeClicks: 1 });
    }, CLOCK);
  });

  test('the panel opened for one chat and left without number is closed when the next chat’s wait ends', async () => {
    const html = chatPage({ rows: lidRows(), drawerOnClick: contactDrawer({ numbers: [] }) });
    await withPage(handle.browser, html, async (page) => {
      await snapshot(page);
      await page.clock.runFor(1000);
      await snapshot(page);
      await read(page, `(() => {
        document.querySelector('header span[title]').title = 'Bob';
        for (const row of document.querySelectorAll('[data-id]')) row.dataset.id = row.dataset.id.replace('${LID}', '987654321098765@lid');
        return 1;
      })()`);
      await snapshot(page);
      assert.deepEqual(await clicks(page), { triggerClicks: 1, closeClicks: 0 });
      await page.clock.runFor(3600);
      await snapshot(page);
      assert.deepEqual(await clicks(page), { triggerClicks: 1, closeClicks: 1 });
      // The next snapshot finds no panel and may click for Bob.
      await snapshot(page);
      assert.deepEqual(await clicks(page), { triggerClicks: 2, closeClicks: 1 });
    }, CLOCK);
  });
});
