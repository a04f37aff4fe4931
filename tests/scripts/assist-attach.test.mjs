// attach: a file for WhatsApp's attachment input, or dropped on the footer.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { withBrowser } from './support/browser.mjs';
import { assist, withPage } from './assist-support.mjs';
import { chatPage, messageRow } from '../fixtures/whatsapp/chat.mjs';

const handle = withBrowser();
const JID = '8613800138000@c.us';
const KEY = `${JID}|Alice`;
const ROWS = [messageRow({ wireId: `false_${JID}_3EB00000000000000001`, text: 'Send me the catalogue' })];
const BYTES = Buffer.from([0x25, 0x50, 0x44, 0x46, 0x00, 0xff, 0x80, 0x0a]); // binary, not text
const FILE = { name: '目录 2026.pdf', type: 'application/pdf', data: BYTES.toString('base64') };

// A chat whose footer carries `inputs` and records what reaches it: the files of every change
// event on an input (and which input), and every drag event on the footer with its files.
function page(inputs) {
  const html = chatPage({ rows: ROWS });
  const recorder = `<script>
    window.__seen = [];
    const describe = (files) => Promise.all([...files].map(async (f) => ({ name: f.name, type: f.type, bytes: [...new Uint8Array(await f.arrayBuffer())] })));
    const footer = document.querySelector('footer');
    footer.addEventListener('change', async (e) => window.__seen.push({ change: e.target.id, bubbles: e.bubbles, files: await describe(e.target.files) }));
    for (const type of ['dragenter', 'dragover', 'drop']) {
      footer.addEventListener(type, async (e) => window.__seen.push({ [type]: e.target === footer, cancelable: e.cancelable, files: await describe(e.dataTransfer.files) }));
    }
  </script>`;
  return html.replace('</footer>', `${inputs}</footer>`).replace('</body>', `${recorder}</body>`);
}

const attach = (tab, file = FILE) => assist(tab, { action: 'attach', key: KEY, file });
const seen = (tab) => tab.waitForFunction(() => window.__seen.length > 0).then(() => tab.evaluate(() => window.__seen));
const described = [{ name: FILE.name, type: FILE.type, bytes: [...BYTES] }];

describe('attach', () => {
  // [footer inputs, the input that gets the file]
  const cases = [
    ['<input id="images" type="file" accept="image/*"><input id="any" type="file" accept="*">', 'any'],
    ['<input id="images" type="file" accept="image/*"><input id="bare" type="file">', 'bare'],
  ];
  test('an input accepting any type gets the file and a bubbling change', async () => {
    for (const [inputs, id] of cases) {
      await withPage(handle.browser, page(inputs), async (tab) => {
        assert.deepEqual(await attach(tab), { status: 'dispatched' });
        assert.deepEqual(await seen(tab), [{ change: id, bubbles: true, files: described }], inputs);
      });
    }
  });

  test('without such an input the file is dropped on the footer', async () => {
    await withPage(handle.browser, page('<input id="images" type="file" accept="image/*">'), async (tab) => {
      assert.deepEqual(await attach(tab), { status: 'dispatched' });
      await tab.waitForFunction(() => window.__seen.length === 3);
      assert.deepEqual(await tab.evaluate(() => window.__seen), [
        { dragenter: true, cancelable: true, files: described },
        { dragover: true, cancelable: true, files: described },
        { drop: true, cancelable: true, files: described },
      ]);
    });
  });

  test('no footer: "no-composer"; data that is no Base64: a script error', async () => {
    await withPage(handle.browser, chatPage({ rows: ROWS, footer: false }), async (tab) => {
      assert.deepEqual(await attach(tab), { status: 'no-composer' });
    });
    await withPage(handle.browser, page(''), async (tab) => {
      await assert.rejects(attach(tab, { ...FILE, data: '%%%' }), /InvalidCharacterError|not correctly encoded/);
      assert.deepEqual(await tab.evaluate(() => window.__seen), []);
    });
  });
});
