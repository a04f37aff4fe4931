// A group whose subject is "A" and 90 party poppers: 181 UTF-16 code units, where a cut at 160
// would split a character.
import { chatPage, messageRow } from '../../../tests/fixtures/whatsapp/chat.mjs';

export const title = 'A' + '🎉'.repeat(90);

export function page() {
  return chatPage({
    title,
    selected: title,
    rows: [messageRow({ wireId: 'false_120363025246125486@g.us_3EB0C0FFEE0000000001', sender: 'Bob', text: 'Party at eight!' })],
  });
}
