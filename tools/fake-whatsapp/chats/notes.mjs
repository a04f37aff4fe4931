// A chat for the translation actions' end-to-end runs: text with a quote, an outbound text, a
// voice message in a painted bubble (time stamp placed absolutely) and one in an unpainted bubble.
// Probes (the stand-in's {do: "probe", name} command) report what the page shows.
import { chatPage, messageRow, voiceBubbleRow } from '../../../tests/fixtures/whatsapp/chat.mjs';

const jid = '8613800138000@c.us';
const id = (index, out) => `${out}_${jid}_3EB0${String(index).padStart(16, '0')}`;

const probes = `
window.__edits = [];
for (const type of ['beforeinput', 'input']) {
  document.addEventListener(type, (e) => window.__edits.push([type, e.isTrusted, e.inputType || '']), true);
}
window.__mutations = 0;
new MutationObserver((records) => (window.__mutations += records.length))
  .observe(document.getElementById('main'), { subtree: true, childList: true, attributes: true, characterData: true });
const rectOf = (element) => { const r = element.getBoundingClientRect(); return [r.x, r.y, r.width, r.height].map(Math.round); };
window.__probes = {
  notes: () => [...document.querySelectorAll('[data-velmar-translation]')].map((note) => {
    const style = getComputedStyle(note);
    return {
      row: note.closest('[data-id]').dataset.id.split('_').pop(),
      host: note.parentElement.className,
      attributes: Object.fromEntries([...note.attributes].filter((a) => a.name !== 'style').map((a) => [a.name, a.value])),
      children: [...note.children].map((c) => c.tagName.toLowerCase()),
      text: note.innerText,
      paddingBottom: style.paddingBottom,
      borderRadius: style.borderBottomLeftRadius,
      rect: rectOf(note),
    };
  }),
  sheets: () => document.querySelectorAll('#velmar-voice-layout').length,
  // How this engine edits: events of the editing commands, texts of decorated content.
  engine: () => {
    const box = document.createElement('div');
    box.contentEditable = 'true';
    document.body.append(box);
    const events = [];
    for (const type of ['beforeinput', 'input']) box.addEventListener(type, (e) => events.push([type, e.isTrusted, e.inputType]));
    box.focus();
    const inserted = document.execCommand('insertText', false, 'one\\ntwo');
    const afterInsert = { inserted, html: box.innerHTML, innerText: box.innerText };
    box.innerHTML = 'x<img alt="😀" src="data:," style="width:16px;height:16px">y<span contenteditable="false">@Bob</span>';
    const decorated = { innerText: box.innerText, textContent: box.textContent };
    const range = document.createRange();
    range.selectNodeContents(box);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    const deleted = document.execCommand('delete');
    const afterDelete = { deleted, html: box.innerHTML, innerText: box.innerText };
    box.remove();
    return { events, afterInsert, decorated, afterDelete };
  },
  mutations: () => window.__mutations,
  composer: () => {
    const composer = document.querySelector('footer [contenteditable]');
    return { innerText: composer.innerText, textContent: composer.textContent, html: composer.innerHTML, rect: rectOf(composer),
             focused: document.activeElement === composer, edits: window.__edits.splice(0) };
  },
};
`;

export function page() {
  const html = chatPage({
    title: 'Alice',
    rows: [
      messageRow({ wireId: id(1, false), time: '10:01, 18/04/2026', text: 'Hello, could you send the latest price list?' }),
      messageRow({ wireId: id(2, true), out: true, time: '10:02, 18/04/2026', text: 'Sure, attached is our quotation for 500 units.' }),
      messageRow({
        wireId: id(3, false),
        time: '10:03, 18/04/2026',
        text: 'What is the delivery time?',
        quote: { author: 'You', text: 'Sure, attached is our quotation for 500 units.' },
      }),
      voiceBubbleRow({ wireId: id(4, false), painted: true, absoluteTime: true, timer: '0:07' }),
      voiceBubbleRow({ wireId: id(5, true), out: true, painted: false, absoluteTime: false, timer: '0:04' }),
    ],
  });
  return html.replace('</body>', `<script>${probes}</script></body>`);
}
