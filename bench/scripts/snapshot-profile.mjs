// Where a snapshot's time goes: V8 CPU profile of repeated snapshots in a generated chat.
//
//   node bench/scripts/snapshot-profile.mjs [SCRIPT.js] [ids|noids] [rows] [runs]
//
// Prints the share of samples per function (self and inclusive) and, for DOM calls, the
// calling function; DOM getters such as innerText count as self time of their caller.
import { readFileSync } from 'node:fs';
import { cdpEvaluate, launchBrowser, openPage, scriptPath, WHATSAPP_ORIGIN } from '../../tests/scripts/support/browser.mjs';
import { chatPage, generatedRows } from '../../tests/fixtures/whatsapp/chat.mjs';

const [file = scriptPath('assist.js'), mode = 'ids', rows = '2000', runs = '30'] =
  process.argv.slice(2);
const withIds = mode !== 'noids';
const script = readFileSync(file, 'utf8').replaceAll('@QUORIN_WHATSAPP_ORIGIN@', WHATSAPP_ORIGIN).trim();
const argument = { action: 'snapshot', key: '', id: '', text: '', items: [], file: null, observeAudio: false, resolveContactNumber: true, language: 'zh' };
const call = `JSON.stringify(window.__profiled(${JSON.stringify(argument)})).length`;
const NATIVE = new Set(['querySelectorAll', 'querySelector', 'getBoundingClientRect', 'closest', 'matches', 'getAttribute', 'getAttributeNames', 'contains']);
const IDLE = new Set(['(idle)', '(program)', '(garbage collector)']);

const browser = await launchBrowser();
try {
  const url = `${WHATSAPP_ORIGIN}/`;
  const html = chatPage({ title: withIds ? 'Alice' : '+86 138 0013 8000', rows: generatedRows(Number(rows), { withIds }) });
  const { context, page } = await openPage(browser, { url, routes: { [url]: { body: html } } });
  await cdpEvaluate(page, `(() => { const list = document.querySelector('.conversation'); list.scrollTop = list.scrollHeight; })()`);
  await cdpEvaluate(page, `window.__profiled = ${script}; 0`);
  for (let run = 0; run < 5; run += 1) await cdpEvaluate(page, call);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 50 });
  await cdp.send('Profiler.start');
  for (let run = 0; run < Number(runs); run += 1) await cdpEvaluate(page, call);
  const { profile } = await cdp.send('Profiler.stop');

  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const parent = new Map();
  for (const node of profile.nodes) for (const child of node.children ?? []) parent.set(child, node.id);
  const name = (node) => `${node.callFrame.functionName || '(anonymous)'}:${node.callFrame.lineNumber + 1}`;
  const hits = new Map();
  for (const sample of profile.samples) hits.set(sample, (hits.get(sample) ?? 0) + 1);

  let total = 0;
  const self = new Map();
  const inclusive = new Map();
  const callers = new Map();
  const add = (map, key, count) => map.set(key, (map.get(key) ?? 0) + count);
  for (const [id, count] of hits) {
    const node = byId.get(id);
    if (!IDLE.has(node.callFrame.functionName)) total += count;
    add(self, name(node), count);
    if (NATIVE.has(node.callFrame.functionName)) add(callers, `${node.callFrame.functionName} <- ${name(byId.get(parent.get(id)))}`, count);
    const seen = new Set();
    for (let at = id; at !== undefined; at = parent.get(at)) {
      const key = name(byId.get(at));
      if (!seen.has(key)) add(inclusive, key, count);
      seen.add(key);
    }
  }
  const print = (title, map, limit) => {
    console.log(`\n${title} (% of busy samples)`);
    for (const [key, count] of [...map].sort((a, b) => b[1] - a[1]).slice(0, limit)) {
      console.log(`${((100 * count) / total).toFixed(1).padStart(6)}  ${key}`);
    }
  };
  console.log(`${mode} ${rows} rows, ${runs} snapshots, ${total} busy samples`);
  print('self', self, 30);
  print('inclusive', inclusive, 30);
  print('DOM calls by caller', callers, 20);
  await context.close();
} finally {
  await browser.close();
}
