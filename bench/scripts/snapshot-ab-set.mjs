// Two versions of the assist script give the same snapshots: byte-for-byte result texts over a
// set of chats built from the fixture builders (ids, bare and private ids, no ids, quotes, voice,
// video, view-once, notes current and stale, link previews, other panels, the contact drawer,
// repeated ids) and over generated chats, for several argument sets, two snapshots in a row
// (the second sees what the first changed). Each script gets a fresh page for every case.
//
//   node bench/scripts/snapshot-ab-set.mjs A.js B.js
import { readFileSync } from 'node:fs';

import { cdpEvaluate, launchBrowser, openPage, WHATSAPP_ORIGIN } from '../../tests/scripts/support/browser.mjs';
import {
  chatPage, contactDrawer, generatedRows, messageRow, noteHtml, videoInner, viewOnceInner, voiceInner,
} from '../../tests/fixtures/whatsapp/chat.mjs';

const [fa, fb] = process.argv.slice(2);
if (!fa || !fb) {
  console.error('usage: snapshot-ab-set.mjs A.js B.js');
  process.exit(2);
}
const load = (f) => readFileSync(f, 'utf8').replaceAll('@QUORIN_WHATSAPP_ORIGIN@', WHATSAPP_ORIGIN).trim();
const scripts = [load(fa), load(fb)];

const jid = '8613800138000@c.us';
const lid = '123456789012345@lid';
const wire = (index, out, who = jid) => `${out}_${who}_3EB0${String(index).padStart(16, '0')}`;
const mixed = (withIds, who = jid) => [
  messageRow({ wireId: withIds ? wire(1, false, who) : undefined, text: 'Hello, could you send the price list?' }),
  messageRow({ wireId: withIds ? wire(2, true, who) : undefined, out: true, text: 'Sure, here it is.',
               quote: { author: 'Alice', text: 'Hello, could you send the price list?' } }),
  messageRow({ wireId: withIds ? wire(3, false, who) : undefined, inner: voiceInner({ timer: '0:12' }) }),
  messageRow({ wireId: withIds ? wire(4, true, who) : undefined, out: true, inner: videoInner() }),
  messageRow({ wireId: withIds ? wire(5, false, who) : undefined, text: 'A caption', inner: videoInner() }),
  messageRow({ wireId: withIds ? wire(6, false, who) : undefined, inner: viewOnceInner() }),
  messageRow({ wireId: withIds ? wire(7, false, who) : undefined, quote: { author: 'Bob', text: 'Only a quote' } }),
  messageRow({ wireId: withIds ? wire(8, true, who) : undefined, out: true, text: 'Link: https://example.com',
               inner: '<div data-testid="link-preview"><span class="selectable-text">Example Domain</span></div>' }),
  messageRow({ wireId: withIds ? wire(9, false, who) : undefined, text: 'Thank you. What is the delivery time?' }),
];
const notes = [
  messageRow({ wireId: wire(1, false), text: 'Hello there',
               inner: noteHtml({ part: 'body', language: 'zh', stamp: 'a1', source: 'stale' }) }),
  messageRow({ wireId: wire(2, false), text: 'Second message',
               inner: noteHtml({ part: 'body', language: 'en', stamp: 'a2', source: 'x' }) }),
  messageRow({ wireId: wire(3, true), out: true, text: 'Reply', quote: { author: 'Alice', text: 'Hello there' },
               inner: noteHtml({ part: 'quote', language: 'zh', stamp: 'a3', source: 'y' }) + noteHtml({ part: 'body', stamp: 'a4' }) }),
  messageRow({ wireId: wire(4, false), inner: voiceInner() + noteHtml({ part: 'body', stamp: 'a5', source: '' }) }),
];
const repeated = [
  messageRow({ wireId: wire(1, false), text: 'First' }),
  messageRow({ wireId: wire(1, false), text: 'First again' }),
  messageRow({ text: 'Same text' }),
  messageRow({ text: 'Same text' }),
  messageRow({ wireId: 'ABCDEF0123456789', text: 'A bare message id' }),
  messageRow({ wireId: 'true_status@broadcast_3EB0AA', out: true, text: 'Another chat id' }),
];

const cases = [
  ['mixed, ids', chatPage({ title: 'Alice', rows: mixed(true) })],
  ['mixed, no ids', chatPage({ title: 'Alice', rows: mixed(false) })],
  ['mixed, no ids, phone title', chatPage({ title: '+86 138 0013 8000', rows: mixed(false) })],
  ['mixed, private ids, drawer', chatPage({ title: 'Alice', rows: mixed(true, lid), drawer: contactDrawer() })],
  ['mixed, private ids, drawer on click', chatPage({ title: 'Alice', rows: mixed(true, lid), drawerOnClick: contactDrawer() })],
  ['mixed, testid panel', chatPage({ title: 'Alice', rows: mixed(true), panel: 'testid' })],
  ['mixed, bare panel', chatPage({ title: 'Alice', rows: mixed(false), panel: 'bare' })],
  ['mixed, no footer, no header title', chatPage({ title: null, rows: mixed(true), footer: false })],
  ['notes', chatPage({ title: 'Alice', rows: notes })],
  ['repeated and foreign ids', chatPage({ title: 'Alice', rows: repeated })],
  ['generated 500, ids', chatPage({ title: 'Alice', rows: generatedRows(500) })],
  ['generated 500, no ids', chatPage({ title: '+86 138 0013 8000', rows: generatedRows(500, { withIds: false }) })],
  ['generated 2000, ids', chatPage({ title: 'Alice', rows: generatedRows(2000) })],
  ['generated 2000, no ids', chatPage({ title: '+86 138 0013 8000', rows: generatedRows(2000, { withIds: false }) })],
];
const argumentSets = [
  { observeAudio: false, language: 'zh' },
  { observeAudio: true, language: 'zh' },
  { observeAudio: true, language: 'en' },
];
const argument = (members) => ({
  action: 'snapshot', key: '', id: '', text: '', items: [], file: null, observeAudio: false,
  resolveContactNumber: true, language: 'zh', ...members,
});

async function run(browser, html, script, members) {
  const url = `${WHATSAPP_ORIGIN}/`;
  const { context, page } = await openPage(browser, { url, routes: { [url]: { body: html } } });
  try {
    await cdpEvaluate(page, `(() => { const list = document.querySelector('.conversation'); if (list) list.scrollTop = list.scrollHeight; })()`);
    // As the shell calls it: the function defined once in the page, then called by name, so the
    // second snapshot also runs on whatever the first call left in the function's own scope.
    await cdpEvaluate(page, `Object.defineProperty(window, '__abAssist', { value: ${script} }), true`);
    const call = `JSON.stringify(window.__abAssist(${JSON.stringify(argument(members))}))`;
    const texts = [await cdpEvaluate(page, call), await cdpEvaluate(page, call)];
    texts.push(await cdpEvaluate(page, 'document.documentElement.outerHTML'));
    return texts;
  } finally {
    await context.close();
  }
}

const browser = await launchBrowser();
let differing = 0;
let compared = 0;
try {
  for (const [name, html] of cases) {
    for (const members of argumentSets) {
      const [a, b] = [await run(browser, html, scripts[0], members), await run(browser, html, scripts[1], members)];
      compared += 1;
      const what = ['first snapshot', 'second snapshot', 'page afterwards'].filter((_, i) => a[i] !== b[i]);
      if (what.length) {
        differing += 1;
        console.log(`DIFFERENT  ${name} ${JSON.stringify(members)}: ${what.join(', ')}`);
      }
    }
  }
} finally {
  await browser.close();
}
console.log(`${compared} cases (${cases.length} chats x ${argumentSets.length} argument sets, two snapshots each): ` +
  (differing ? `${differing} differ` : 'all result texts and pages identical'));
process.exit(differing ? 1 : 0);
