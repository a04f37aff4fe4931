// The chat the demo's pane shows: a customer conversation, one row per message, oldest first.
// Further demo features add their rows to the list.
import { chatPage, messageRow, voiceInner } from '../../../tests/fixtures/whatsapp/chat.mjs';
import { withRecorder } from '../../../tests/fixtures/whatsapp/recorder.mjs';
import { loadedVoice } from '../media.mjs';

const jid = '4915112345678@c.us';
let next = 1;
const wireId = (out) => `${out}_${jid}_3EB0DE${String(next++).padStart(14, '0')}`;
const inbound = (time, text, extra = {}) => messageRow({ wireId: wireId(false), sender: 'Anna Schmidt', time: `${time}, 18/04/2026`, text, ...extra });
const outbound = (time, text, extra = {}) => messageRow({ wireId: wireId(true), out: true, time: `${time}, 18/04/2026`, text, ...extra });

export const rows = [
  inbound('09:12', 'Good morning! Could you send me the latest price list for the M8 bolts?'),
  outbound('09:20', 'Good morning Anna, the price list is attached.'),
  inbound('09:31', 'Thanks. What is the delivery time for 5000 pieces?', {
    quote: { author: 'You', text: 'Good morning Anna, the price list is attached.' },
  }),
  inbound('09:32', 'We need them in Hamburg before the end of May.'),
];
// A voice message, its note already loaded (the "transcribe" demo reads it).
export const voiceId = `3EB0DE${String(next).padStart(14, '0')}`;
rows.push(inbound('09:34', undefined, { inner: voiceInner({ timer: '0:02' }) }));

// A WhatsApp-like look for the picture; the structure is the fixture's.
const look = `<style>
  #side { background: #fff; border-right: 1px solid #d1d7db; }
  #side > header, #main > header { background: #f0f2f5; padding: 0 16px; }
  #pane-side [role="listitem"] { padding: 12px 16px; box-sizing: border-box; border-bottom: 1px solid #f0f2f5; }
  #pane-side [aria-selected="true"] { background: #f0f2f5; }
  .conversation { background: #efeae2; }
  .message-in, .message-out { display: flex; }
  .message-out { justify-content: flex-end; }
  .bubble { max-width: 65%; background: #fff; border-radius: 8px; padding: 6px 9px; box-shadow: 0 1px 0.5px rgba(11,20,26,.13); text-align: left; }
  .message-out .bubble { background: #d9fdd3; }
  .quote-box { background: rgba(11,20,26,.05); border-left: 4px solid #06cf9c; border-radius: 6px; padding: 4px 8px; margin-bottom: 4px; display: block; }
  .quote-box [data-testid="quoted-message-author"] { display: block; color: #06cf9c; font-weight: 600; font-size: 12px; }
  .meta { display: block; text-align: right; font-size: 11px; color: #667781; }
  footer { background: #f0f2f5; padding: 0 16px; }
  footer [contenteditable] { background: #fff; border-radius: 8px; padding: 9px 12px; }
</style>`;

// Stays at the newest message while the content grows (notes arriving), as WhatsApp does.
const atNewest = `<script>{ const c = document.querySelector('.conversation');
  new ResizeObserver(() => (c.scrollTop = c.scrollHeight)).observe(c.firstElementChild); }</script>`;

export function page() {
  return withRecorder(chatPage({ title: 'Anna Schmidt', selected: 'Anna Schmidt', rows }), { input: false })
    .replace('</head>', `${look}</head>`)
    .replace('</body>', `${atNewest}${loadedVoice(voiceId)}</body>`);
}
