// Draft translation and fill: ownership, the replacement offer, user edits, the owned clear,
// decorated composers, dialog editors, the 60-chat map.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { withBrowser } from './support/browser.mjs';
import { assist, read, snapshot, withPage } from './assist-support.mjs';
import { chatPage, messageRow } from '../fixtures/whatsapp/chat.mjs';

const handle = withBrowser();
const JID = '8613800138000@c.us';
const KEY = `${JID}|Alice`;
const CLOCK = { clock: { time: new Date('2026-04-18T10:00:00Z') } };
const rows = [messageRow({ wireId: `false_${JID}_3EB0C0FFEE1234567890`, text: 'Hello' })];
const COMPOSER = 'footer [contenteditable]';

const draft = (page, id, text, key = KEY) => assist(page, { action: 'translate-draft', key, id, text });
const fill = (page, text, key = KEY) => assist(page, { action: 'fill', key, text });
const composerText = (page) => read(page, `document.querySelector('${COMPOSER}').innerText.replace(/\\n+$/, '')`);
// What WhatsApp does on its own (untrusted, so never a user edit).
const pageSets = (page, text) => read(page, `(document.querySelector('${COMPOSER}').textContent = ${JSON.stringify(text)}, 1)`);
async function userTypes(page, text) {
  await page.click(COMPOSER);
  await page.keyboard.press('End');
  await page.keyboard.type(text);
}

describe('translate-draft', () => {
  test('empty composer: typing- writes and asks for focus; the same call again writes nothing; update- does not ask', async () => {
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      assert.deepEqual(await draft(page, 'typing-t1', 'Hello\r\nthere'), { status: 'filled', restoreFocus: true });
      assert.equal(await composerText(page), 'Hello\nthere');
      await read(page, `(window.__inputs = 0, document.addEventListener('input', () => window.__inputs++, true), 1)`);
      assert.deepEqual(await draft(page, 'typing-t1', 'Hello\nthere\n'), { status: 'filled' });
      assert.equal(await read(page, 'window.__inputs'), 0);
      assert.deepEqual(await draft(page, 'update-t1', 'Hello again'), { status: 'filled', restoreFocus: false });
      assert.equal(await composerText(page), 'Hello again');
      // An owned draft cleared with an empty text.
      assert.deepEqual(await draft(page, 't1', ''), { status: 'cleared', restoreFocus: false });
      assert.equal(await composerText(page), '');
      assert.deepEqual(await draft(page, 't1', ''), { status: 'cleared' });
    });
  });

  test('a user draft: offer, approval within 90 s replaces it', async () => {
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      await userTypes(page, 'my own words');
      const offer = await draft(page, 'typing-t1', 'Translated');
      assert.equal(offer.status, 'draft-exists');
      assert.match(offer.replacementId, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
      assert.equal(await composerText(page), 'my own words');
      await page.clock.runFor(89_000);
      assert.deepEqual(await draft(page, `typing-t1~${offer.replacementId}~ignored`, 'Translated'), { status: 'filled', restoreFocus: true });
      assert.equal(await composerText(page), 'Translated');
      // Now owned: the next text replaces it without asking.
      assert.deepEqual(await draft(page, 't1', 'Translated twice'), { status: 'filled', restoreFocus: false });
    }, CLOCK);
  });

  test('an approval is refused after 90 s, after a user change, for another text, after another call', async () => {
    const cases = {
      'after 90 s': async (page) => page.clock.runFor(90_001),
      'after the user changed the draft': async (page) => userTypes(page, '!'),
      'for another text': null,
      'after another call': async (page) => draft(page, 't2', 'Other'),
    };
    for (const [name, between] of Object.entries(cases)) {
      await withPage(handle.browser, chatPage({ rows }), async (page) => {
        await userTypes(page, 'mine');
        const { replacementId } = await draft(page, 't1', 'Translated');
        if (between) await between(page);
        const text = between ? 'Translated' : 'Translated differently';
        assert.deepEqual(await draft(page, `t1~${replacementId}`, text), { status: 'draft-changed' }, name);
        assert.match(await composerText(page), /^mine/, name);
      }, CLOCK);
    }
  });

  test('a user edit after a write revokes ownership, also retyping the same text', async () => {
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      assert.equal((await draft(page, 't1', 'Hello')).status, 'filled');
      await page.click(COMPOSER);
      await page.keyboard.press('End');
      await page.keyboard.press('Backspace');
      await page.keyboard.type('o');
      assert.equal(await composerText(page), 'Hello');
      const answer = await draft(page, 't1', 'Hello there');
      assert.equal(answer.status, 'draft-exists');
      assert.ok(answer.replacementId);
      // Script-made input events (untrusted) do not count.
      const { replacementId } = answer;
      await read(page, `(document.querySelector('${COMPOSER}').dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText' })), 1)`);
      assert.deepEqual(await draft(page, `t1~${replacementId}`, 'Hello there'), { status: 'filled', restoreFocus: false });
    });
  });

  test('no-break spaces in the composer read as spaces; a change by the page ends ownership', async () => {
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      // The editor keeps a trailing space as a no-break space.
      assert.deepEqual(await draft(page, 't1', 'Price is 5 USD '), { status: 'filled', restoreFocus: false });
      assert.match(await composerText(page), /\u00a0$/);
      assert.deepEqual(await draft(page, 't1', 'Price is 5 USD '), { status: 'filled' });
      // No edit event: the text alone shows the draft is no longer the one written.
      await pageSets(page, 'Price is 6 USD');
      assert.equal((await draft(page, 't1', 'Price is 7 USD')).status, 'draft-exists');
      assert.equal(await composerText(page), 'Price is 6 USD');
    });
  });

  test('an owned clear that WhatsApp undoes within 3 s still counts as owned', async () => {
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      await draft(page, 't1', 'Hello');
      assert.equal((await draft(page, 't1', '')).status, 'cleared');
      await pageSets(page, 'Hello');
      await page.clock.runFor(2500);
      assert.deepEqual(await draft(page, 't1', 'Hello again'), { status: 'filled', restoreFocus: false });

      await draft(page, 't1', '');
      await pageSets(page, 'Hello again');
      await page.clock.runFor(3100);
      assert.equal((await draft(page, 't1', 'Third')).status, 'draft-exists');
    }, CLOCK);
  });

  test('decorated composer, dialog editor, no composer, bad keys and tokens', async () => {
    const emoji = '<img alt="😀" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" style="width:16px;height:16px">';
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      await read(page, `(document.querySelector('${COMPOSER}').innerHTML = ${JSON.stringify(emoji)}, 1)`);
      assert.deepEqual(await draft(page, 't1', 'Hi'), { status: 'draft-exists' });
      assert.deepEqual(await fill(page, 'Hi'), { status: 'draft-exists' });
      await pageSets(page, '');

      await read(page, `(document.body.insertAdjacentHTML('beforeend', '<div role="dialog"><div contenteditable="true">caption</div></div>'), 1)`);
      assert.deepEqual(await draft(page, 't1', 'Hi'), { status: 'no-composer' });
      assert.deepEqual(await fill(page, 'From fill'), { status: 'filled' });
      assert.equal(await composerText(page), 'From fill');
      await read(page, `(document.querySelector('[role="dialog"]').remove(), 1)`);
      // A filled draft counts as the user's.
      assert.equal((await draft(page, 't1', 'Hi')).status, 'draft-exists');

      assert.deepEqual(await draft(page, '', 'Hi'), { status: 'chat-changed' });
      assert.deepEqual(await draft(page, 't1', 'Hi', '|Alice'), { status: 'chat-changed' });
      assert.deepEqual(await draft(page, 'typing-', 'Hi'), { status: 'unavailable' });
      assert.deepEqual(await draft(page, '~abc', 'Hi'), { status: 'unavailable' });
      await read(page, `(document.querySelector('footer').style.display = 'none', 1)`);
      assert.deepEqual(await draft(page, 't1', 'Hi'), { status: 'no-composer' });
    });
    await withPage(handle.browser, chatPage({ rows, footer: false }), async (page) => {
      assert.deepEqual(await draft(page, 't1', 'Hi'), { status: 'no-composer' });
      assert.deepEqual(await fill(page, 'Hi'), { status: 'no-composer' });
    });
    // Without a jid (no ids, no number): neither action writes.
    await withPage(handle.browser, chatPage({ rows: [messageRow({ text: 'hi' })] }), async (page) => {
      assert.deepEqual(await draft(page, 't1', 'Hi', '|Alice'), { status: 'chat-changed' });
      assert.deepEqual(await fill(page, 'Hi', '|Alice'), { status: 'no-composer' });
    });
  });

  test('drafts in 61 chats: the first chat is no longer owned', async () => {
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      const chat = (index) => read(page, `(document.querySelector('header span[title]').title = 'Chat ${index}', document.querySelector('${COMPOSER}').textContent = '', 1)`);
      for (let index = 0; index <= 60; index += 1) {
        await chat(index);
        assert.equal((await draft(page, 't1', `Text ${index}`, `${JID}|Chat ${index}`)).status, 'filled');
      }
      assert.equal(await read(page, 'window.__waOwnedTranslations.size'), 60);
      for (const [index, status] of [[0, 'draft-exists'], [1, 'filled']]) {
        await chat(index);
        await pageSets(page, `Text ${index}`);
        assert.equal((await draft(page, 't1', `New ${index}`, `${JID}|Chat ${index}`)).status, status, `chat ${index}`);
      }
    });
  });

  test('a snapshot of another chat drops the offer', async () => {
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      await pageSets(page, 'mine');
      const { replacementId } = await draft(page, 't1', 'Translated');
      await read(page, `(document.querySelector('header span[title]').title = 'Bob', 1)`);
      await snapshot(page);
      await read(page, `(document.querySelector('header span[title]').title = 'Alice', 1)`);
      await snapshot(page);
      assert.deepEqual(await draft(page, `t1~${replacementId}`, 'Translated'), { status: 'draft-changed' });
    });
  });
});

describe('fill', () => {
  test('writes into an empty composer only', async () => {
    await withPage(handle.browser, chatPage({ rows }), async (page) => {
      await pageSets(page, '\u200b ');
      assert.deepEqual(await fill(page, 'Dear customer,'), { status: 'filled' });
      assert.equal((await composerText(page)).trim(), 'Dear customer,');
      assert.deepEqual(await fill(page, 'Again'), { status: 'draft-exists' });
      assert.equal((await composerText(page)).trim(), 'Dear customer,');
      assert.deepEqual(await fill(page, 'x', '|Bob'), { status: 'chat-changed' });
    });
  });
});
