// A one-to-one chat with a few text messages, for the assist actions' end-to-end runs.
import { chatPage, messageRow } from '../../../tests/fixtures/whatsapp/chat.mjs';

const jid = '8613800138000@c.us';
const row = (index, out, text) =>
  messageRow({ wireId: `${out}_${jid}_3EB0${String(index).padStart(16, '0')}`, out, time: `10:0${index}, 18/04/2026`, text });

export function page() {
  return chatPage({
    title: 'Alice',
    rows: [
      row(1, false, 'Hello, could you send the latest price list?'),
      row(2, true, 'Sure, attached is our quotation for 500 units.'),
      row(3, false, 'Thank you. What is the delivery time?'),
    ],
  });
}
