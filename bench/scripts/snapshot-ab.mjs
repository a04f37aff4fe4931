// Two versions of the assist script against each other and the baseline, in one page.
//
//   node bench/scripts/snapshot-ab.mjs A.js B.js [ids|noids] [rows] [runs]
//
// Baseline, A and B run alternately, so a loaded machine slows all three alike; medians
// after three warm-up rounds. Also reports whether A and B gave the same result text.
import { readFileSync } from 'node:fs';
import { cdpEvaluate, launchBrowser, openPage, WHATSAPP_ORIGIN } from '../../tests/scripts/support/browser.mjs';
import { chatPage, generatedRows } from '../../tests/fixtures/whatsapp/chat.mjs';
const [fa, fb, mode = 'ids', sz = '2000', rn = '21'] = process.argv.slice(2);
const withIds = mode !== 'noids'; const size = Number(sz); const RUNS = Number(rn);
const load = (f) => readFileSync(f, 'utf8').replaceAll('@QUORIN_WHATSAPP_ORIGIN@', WHATSAPP_ORIGIN).trim();
const arg = { action: 'snapshot', key: '', id: '', text: '', items: [], file: null, observeAudio: false, resolveContactNumber: true, language: 'zh' };
const expr = (s) => `(() => { const st = performance.now(); const t = JSON.stringify(${s}(${JSON.stringify(arg)})); return { ms: performance.now() - st, t }; })()`;
const baseExpr = `(() => { const started = performance.now(); let sink = 0; for (const row of document.querySelectorAll('#main [role="row"]')) { sink += row.innerText.length; sink += row.getBoundingClientRect().height; } return { ms: performance.now() - started }; })()`;
const browser = await launchBrowser();
const url = `${WHATSAPP_ORIGIN}/`;
const html = chatPage({ title: withIds ? 'Alice' : '+86 138 0013 8000', rows: generatedRows(size, { withIds }) });
const { context, page } = await openPage(browser, { url, routes: { [url]: { body: html } } });
await cdpEvaluate(page, `(() => { const list = document.querySelector('.conversation'); list.scrollTop = list.scrollHeight; })()`);
const ea = expr(load(fa)), eb = expr(load(fb));
const r = { base: [], a: [], b: [] }; let same = true;
for (let run = 0; run < RUNS + 3; run++) {
  const b0 = await cdpEvaluate(page, baseExpr);
  const x = await cdpEvaluate(page, ea);
  const y = await cdpEvaluate(page, eb);
  if (x.t !== y.t) same = false;
  if (run >= 3) { r.base.push(b0.ms); r.a.push(x.ms); r.b.push(y.ms); }
}
const med = (a) => { const s = [...a].sort((p, q) => p - q); return s[s.length >> 1]; };
const B = med(r.base), A = med(r.a), Bb = med(r.b);
console.log(`${mode} ${size}: base ${B.toFixed(2)}  A ${A.toFixed(2)} (${(A / B).toFixed(2)}x)  B ${Bb.toFixed(2)} (${(Bb / B).toFixed(2)}x)  identical output: ${same}`);
await context.close();
await browser.close();
