// A chat that asks for permission to show notifications and then for the microphone when the
// user clicks its banner (WhatsApp asks from its "turn on notifications" banner, and the engine
// only passes on a request made with a gesture). Each answer shows as a new message
// ("notifications: granted", "microphone: NotAllowedError"), so a snapshot reads them; once
// allowed, it shows a notification ("notification: shown" when the engine says it was). On load it
// shows what Notification.permission reads ("permission at load: default").
import { chatPage, messageRow } from '../../../tests/fixtures/whatsapp/chat.mjs';

const pageScript = `
let shown = 0;
const show = (text) => {
  shown += 1;
  const row = document.createElement('div');
  row.innerHTML = ${JSON.stringify(messageRow({ wireId: 'WIRE', text: 'TEXT' }))}
    .replace('WIRE', 'false_8613800138000@c.us_3EB0ANSWER' + String(shown).padStart(8, '0')).replace('TEXT', text);
  document.querySelector('#main [role="application"]').append(row.firstChild);
};
show('permission at load: ' + Notification.permission);
document.getElementById('ask').addEventListener('click', async () => {
  const answer = await Notification.requestPermission();
  show('notifications: ' + answer);
  if (answer === 'granted') {
    const shown = new Notification('Alice', { body: 'Could you send the latest price list?' });
    shown.onshow = () => show('notification: shown');
    shown.onerror = () => show('notification: error');
  }
  try {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    show('microphone: granted ' + stream.getTracks().map((t) => t.kind).join());
    stream.getTracks().forEach((t) => t.stop());
  } catch (error) {
    show('microphone: ' + error.name);
  }
});
`;

export function page() {
  const html = chatPage({
    title: 'Alice',
    rows: [messageRow({ wireId: 'false_8613800138000@c.us_3EB00000000000000001', text: 'Hello' })],
  });
  const banner =
    '<button id="ask" style="position:fixed;left:320px;top:70px;width:300px;height:40px">Turn on desktop notifications</button>';
  return html.replace('</body>', `${banner}<script>${pageScript}</script></body>`);
}
