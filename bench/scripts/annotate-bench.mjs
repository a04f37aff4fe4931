// Translation notes: annotate of 48 items on a 2000-row chat, and the same annotate repeated,
// against one snapshot of the same chat in the same run.
//
//   node bench/scripts/annotate-bench.mjs [--runs N] [--rows N]
//
// Each run removes the notes (untimed), then times in the page, as the shell runs the script
// (call plus JSON.stringify of the result): a snapshot, the first annotate, the repeated annotate
// (counting the DOM mutations it causes), and a snapshot with the notes in place. Medians of the
// runs are reported. Goals: first annotate <= 1x a snapshot; repeat <= 0.5x a snapshot and no
// mutation.

import { cdpEvaluate, launchBrowser, loadScript, openPage, WHATSAPP_ORIGIN } from '../../tests/scripts/support/browser.mjs';
import { chatPage, generatedRows } from '../../tests/fixtures/whatsapp/chat.mjs';
import { assistArgument } from '../../tests/scripts/assist-support.mjs';

const flag = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const RUNS = flag('--runs', 15);
const ROWS = flag('--rows', 2000);
const ITEMS = 48;
const WARMUP = 3;
const KEY = '8613800138000@c.us|Alice';

const script = loadScript('assist.js').trim();

const timed = (argument, { countMutations = false } = {}) => `(() => {
  const watch = ${countMutations} ? new MutationObserver(() => {}) : null;
  if (watch) watch.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  const started = performance.now();
  const text = JSON.stringify(${script}(${JSON.stringify(argument)}));
  const ms = performance.now() - started;
  const mutations = watch ? watch.takeRecords().length : 0;
  if (watch) watch.disconnect();
  return { ms, mutations, result: JSON.parse(text) };
})()`;

const clearNotes = `(() => {
  for (const element of document.querySelectorAll('[data-velmar-translation], #velmar-voice-layout')) element.remove();
  return 1;
})()`;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// Translation items for the newest reported entries, as the ERP page would send them.
function itemsFrom(messages) {
  return messages.slice(0, ITEMS).map((entry, index) =>
    entry.kind === 'audio'
      ? { id: entry.id, part: 'body', text: `语音译文 ${index}`, original: `voice words ${index}`, stamp: `st${index}` }
      : { id: entry.id, part: entry.part, text: `译文 ${index}：${entry.body}`, source: entry.source, stamp: `st${index}` },
  );
}

const browser = await launchBrowser();
try {
  const url = `${WHATSAPP_ORIGIN}/`;
  const html = chatPage({ title: 'Alice', rows: generatedRows(ROWS) });
  const { context, page } = await openPage(browser, { url, routes: { [url]: { body: html } } });
  await cdpEvaluate(page, `(() => { const list = document.querySelector('.conversation'); list.scrollTop = list.scrollHeight; })()`);

  const snapshotArgument = assistArgument({ action: 'snapshot', observeAudio: true });
  const probe = await cdpEvaluate(page, timed(snapshotArgument));
  const items = itemsFrom(probe.result.messages);
  const annotateArgument = assistArgument({ action: 'annotate', key: KEY, items, observeAudio: true });
  const kinds = items.reduce((counts, item) => ({ ...counts, [item.original ? 'voice' : item.part]: (counts[item.original ? 'voice' : item.part] || 0) + 1 }), {});

  const times = { snapshot: [], first: [], repeat: [], annotatedSnapshot: [] };
  let repeatMutations = 0;
  let firstMutations = 0;
  let notes = 0;
  for (let run = 0; run < WARMUP + RUNS; run += 1) {
    await cdpEvaluate(page, clearNotes);
    const snapshot = await cdpEvaluate(page, timed(snapshotArgument));
    const first = await cdpEvaluate(page, timed(annotateArgument, { countMutations: true }));
    const repeat = await cdpEvaluate(page, timed(annotateArgument, { countMutations: true }));
    const annotated = await cdpEvaluate(page, timed(snapshotArgument));
    if (first.result.status !== 'annotated' || repeat.result.status !== 'annotated') throw new Error(JSON.stringify(first.result));
    if (run < WARMUP) continue;
    times.snapshot.push(snapshot.ms);
    times.first.push(first.ms);
    times.repeat.push(repeat.ms);
    times.annotatedSnapshot.push(annotated.ms);
    firstMutations = first.mutations;
    repeatMutations = Math.max(repeatMutations, repeat.mutations);
    notes = annotated.result.messages.filter((m) => m.annotation !== undefined).length;
  }
  await context.close();

  const m = Object.fromEntries(Object.entries(times).map(([name, values]) => [name, median(values)]));
  console.log(`${ROWS} rows, ${items.length} items (${Object.entries(kinds).map(([k, n]) => `${n} ${k}`).join(', ')}); median of ${RUNS} runs`);
  console.log(`snapshot                  ${m.snapshot.toFixed(2).padStart(8)} ms`);
  console.log(`annotate, first           ${m.first.toFixed(2).padStart(8)} ms  ${(m.first / m.snapshot).toFixed(2)}x snapshot (goal <= 1)  ${firstMutations} mutations`);
  console.log(`annotate, repeated        ${m.repeat.toFixed(2).padStart(8)} ms  ${(m.repeat / m.snapshot).toFixed(2)}x snapshot (goal <= 0.5)  ${repeatMutations} mutations (goal 0)`);
  console.log(`snapshot with the notes   ${m.annotatedSnapshot.toFixed(2).padStart(8)} ms  ${notes} entries report a current note`);
} finally {
  await browser.close();
}
