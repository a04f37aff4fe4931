// A chat whose name is long enough that the 160-unit label would end inside an emoji, and whose
// message text ends in a lone high surrogate (made in the page: UTF-8 cannot carry one), so the
// result text carries a lone-surrogate escape.
import { chatPage, messageRow } from '../../../tests/fixtures/whatsapp/chat.mjs';

const jid = '8613800138001@c.us';

const loneSurrogate = `<script>
  for (const span of document.querySelectorAll('.message-in span')) {
    if (span.childElementCount === 0 && span.textContent === 'Hi there') span.textContent = 'Hi \\uD83D';
  }
</script>`;

export function page() {
  return chatPage({
    title: 'A'.repeat(159) + '\u{1F44B} Bob',
    rows: [messageRow({ wireId: `false_${jid}_3EB00000000000000001`, out: false, time: '10:01, 18/04/2026', text: 'Hi there' })],
  }).replace('</body>', `${loneSurrogate}</body>`);
}
