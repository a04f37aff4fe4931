// Snapshot cost against a plain pass over the same rows, in generated chats.
//
//   node bench/scripts/snapshot-bench.mjs [--runs N]
//
// The baseline reads each row's innerText and getBoundingClientRect once; the snapshot
// is timed as the shell runs it (a call of the function the page has defined, plus
// JSON.stringify of the result). Both are
// timed inside the page, alternately, and the median of the runs is reported.

import { cdpEvaluate, launchBrowser, loadScript, openPage, WHATSAPP_ORIGIN } from '../../tests/scripts/support/browser.mjs';
import { chatPage, generatedRows } from '../../tests/fixtures/whatsapp/chat.mjs';
import { assistArgument } from '../../tests/scripts/assist-support.mjs';

const SIZES = [500, 2000, 5000];
const runsFlag = process.argv.indexOf('--runs');
const RUNS = runsFlag > 0 ? Number(process.argv[runsFlag + 1]) : 15;
const WARMUP = 3;

const script = loadScript('assist.js').trim();
const argument = assistArgument();

// As the shell does: the assist function is defined once in the page, then called by name.
const defineExpression = `Object.defineProperty(window, '__benchAssist', { value: ${script} }), true`;
const snapshotExpression = `(() => {
  const started = performance.now();
  const text = JSON.stringify(window.__benchAssist(${JSON.stringify(argument)}));
  return { ms: performance.now() - started, length: text.length, messages: JSON.parse(text).messages.length };
})()`;

const baselineExpression = `(() => {
  const started = performance.now();
  let sink = 0;
  for (const row of document.querySelectorAll('#main [role="row"]')) {
    sink += row.innerText.length;
    sink += row.getBoundingClientRect().height;
  }
  return { ms: performance.now() - started, sink };
})()`;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

async function measure(browser, size, withIds) {
  const url = `${WHATSAPP_ORIGIN}/`;
  const html = chatPage({ title: withIds ? 'Alice' : '+86 138 0013 8000', rows: generatedRows(size, { withIds }) });
  const { context, page } = await openPage(browser, { url, routes: { [url]: { body: html } } });
  // WhatsApp opens a chat scrolled to its newest message.
  await cdpEvaluate(page, `(() => { const list = document.querySelector('.conversation'); list.scrollTop = list.scrollHeight; })()`);
  await cdpEvaluate(page, defineExpression);
  const snapshots = [];
  const baselines = [];
  let messages = 0;
  for (let run = 0; run < WARMUP + RUNS; run += 1) {
    const base = await cdpEvaluate(page, baselineExpression);
    const snap = await cdpEvaluate(page, snapshotExpression);
    messages = snap.messages;
    if (run >= WARMUP) {
      baselines.push(base.ms);
      snapshots.push(snap.ms);
    }
  }
  await context.close();
  return { size, withIds, messages, baseline: median(baselines), snapshot: median(snapshots) };
}

const browser = await launchBrowser();
try {
  for (const withIds of [true, false]) {
    const results = [];
    for (const size of SIZES) results.push(await measure(browser, size, withIds));
    console.log(`\nrows ${withIds ? 'with WhatsApp ids' : 'without ids (visible rows)'}; median of ${RUNS} runs`);
    console.log('rows  messages  baseline ms  snapshot ms  snapshot/baseline');
    for (const r of results) {
      console.log(
        `${String(r.size).padStart(4)}  ${String(r.messages).padStart(8)}  ${r.baseline.toFixed(2).padStart(11)}  ` +
          `${r.snapshot.toFixed(2).padStart(11)}  ${(r.snapshot / r.baseline).toFixed(2).padStart(17)}`,
      );
    }
    const at = (size) => results.find((r) => r.size === size).snapshot;
    console.log(`snapshot 5000/2000 rows: ${(at(5000) / at(2000)).toFixed(2)} (goal <= 2.6); ` +
      `snapshot/baseline at 2000 rows: ${(at(2000) / results[1].baseline).toFixed(2)} (goal <= 2)`);
  }
} finally {
  await browser.close();
}
