// A generated chat for the snapshot benchmark in the product's engine (bench/snapshot/):
// /chat/bench?rows=N&ids=1|0. The page opens scrolled to its newest message and then sets the
// logout status (which the assist script reports) to "bench-ready". On the command
// {do: "snapshot-bench", runs, warmup} it times, inside the page and by turns, a plain pass over
// the rows and the assist script's snapshot as the shell calls it (the function defined once, then
// called by name), reports
// "snapshot-inpage" and sets the status to "bench-done".
// The script is read from the file QUORIN_BENCH_ASSIST_JS names (the composed build/scripts/assist.js).
import { readFileSync } from 'node:fs';

import { chatPage, generatedRows } from '../../../tests/fixtures/whatsapp/chat.mjs';

// The product's argument object for a snapshot, member for member.
const argument = {
  action: 'snapshot', file: null, id: '', items: [], key: '', language: 'zh',
  observeAudio: false, resolveContactNumber: true, text: '',
};

const bench = (script) => `
(() => {
  // As the shell does: the assist function defined once in the document, then called by name.
  const evaluate = (0, eval);
  Object.defineProperty(window, '__benchAssist', { value: evaluate(${JSON.stringify(script)}) });
  const call = 'JSON.stringify(window.__benchAssist(' + ${JSON.stringify(JSON.stringify(argument))} + '))';
  const report = (name, data) => fetch('/__report', { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ name, ...data }) });
  const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = sorted.length >> 1;
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  };
  const baseline = () => {
    const started = performance.now();
    let sink = 0;
    for (const row of document.querySelectorAll('#main [role="row"]')) {
      sink += row.innerText.length;
      sink += row.getBoundingClientRect().height;
    }
    return { ms: performance.now() - started, sink };
  };
  const snapshot = () => {
    const started = performance.now();
    const text = evaluate(call);
    return { ms: performance.now() - started, length: text.length, messages: JSON.parse(text).messages.length };
  };
  const params = new URL(location.href).searchParams;
  const run = async ({ runs = 15, warmup = 3 }) => {
    const baselines = [], snapshots = [];
    let last = null;
    for (let i = 0; i < warmup + runs; ++i) {
      const base = baseline();
      last = snapshot();
      if (i >= warmup) {
        baselines.push(base.ms);
        snapshots.push(last.ms);
      }
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    const result = { rows: Number(params.get('rows')), withIds: params.get('ids') !== '0', runs,
      baselineMs: median(baselines), snapshotMs: median(snapshots), messages: last.messages, length: last.length };
    window.__benchResult = result;
    await report('snapshot-inpage', result);
    window.__velmarLogoutStatus = 'bench-done';
  };
  new EventSource('/__e2e/commands').onmessage = (e) => {
    const command = JSON.parse(e.data);
    if (command.do === 'snapshot-bench') run(command);
  };
  // WhatsApp opens a chat scrolled to its newest message.
  const list = document.querySelector('.conversation');
  list.scrollTop = list.scrollHeight;
  requestAnimationFrame(() => requestAnimationFrame(() => { window.__velmarLogoutStatus = 'bench-ready'; }));
})();
`;

export function page(url) {
  const rows = Math.max(1, Math.min(20000, Number(url.searchParams.get('rows')) || 500));
  const withIds = url.searchParams.get('ids') !== '0';
  const file = process.env.QUORIN_BENCH_ASSIST_JS;
  const script = file
    ? readFileSync(file, 'utf8').trim().replaceAll('@QUORIN_WHATSAPP_ORIGIN@', 'https://web.whatsapp.com')
    : '(function () { return { status: "unavailable", messages: [] }; })';
  const html = chatPage({ title: withIds ? 'Alice' : '+86 138 0013 8000', rows: generatedRows(rows, { withIds }) });
  return html.replace('</body>', `<script>${bench(script).replaceAll('</script', '<\\/script')}</script></body>`);
}
