// A chat whose name is long enough that the 160-unit label ends inside an emoji, so the result
// text carries a lone-surrogate escape.
import { chatPage, messageRow } from '../../../tests/fixtures/whatsapp/chat.mjs';

const jid = '8613800138001@c.us';

export function page() {
  return chatPage({
    title: 'A'.repeat(159) + '\u{1F44B} Bob',
    rows: [messageRow({ wireId: `false_${jid}_3EB00000000000000001`, out: false, time: '10:01, 18/04/2026', text: 'Hi \u{1F44B}' })],
  });
}
