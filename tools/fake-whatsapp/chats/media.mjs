// A chat with a voice message and a 20 MiB video (twice: forwarded once more), whose media the
// page fetches from the stand-in (/__media/, media.mjs) and keeps as blob URLs, as WhatsApp does.
// The voice message has no <audio> in the document: pressing its play control plays one made off
// the document. Once the media are in, the page posts the play control's centre (viewport
// coordinates) to the board as "media-layout". The command {do: "media-floor", rounds} times
// fetch() + readAsDataURL of the video's blob in this page and posts the times (ms) as
// "media-floor".
import { chatPage, messageRow, videoInner, voiceInner } from '../../../tests/fixtures/whatsapp/chat.mjs';

export const jid = '8613800138000@c.us';
export const ids = { text: '3EB0TEXT00000001', voice: '3EB0VOICE0000001', video: '3EB0VIDEO0000001', forwarded: '3EB0VIDEO0000002' };
const wire = (out, id) => `${out}_${jid}_${id}`;

const script = `
(async () => {
  const post = (key, value) => fetch('/__media/board/' + key, { method: 'POST', body: JSON.stringify(value) });
  const blobUrl = async (name) => URL.createObjectURL(await (await fetch('/__media/' + name)).blob());
  const [voice, video] = await Promise.all([blobUrl('voice.wav'), blobUrl('video.mp4')]);
  const play = document.querySelector('[data-id$="${ids.voice}"] button');
  play.addEventListener('click', () => {
    const player = new Audio();
    player.src = voice;
    player.play().catch(() => {});
  });
  for (const thumb of document.querySelectorAll('.video-thumb')) {
    const element = document.createElement('video');
    element.preload = 'none';
    element.src = video;
    thumb.append(element);
  }
  const readAsDataUrl = (blob) => new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });
  new EventSource('/__e2e/commands').onmessage = async (event) => {
    const command = JSON.parse(event.data);
    if (command.do !== 'media-floor') return;
    const times = [];
    let characters = 0;
    for (let round = 0; round < command.rounds; round += 1) {
      const start = performance.now();
      const text = await readAsDataUrl(await (await fetch(video)).blob());
      characters = text.length - text.indexOf(',') - 1;
      times.push(performance.now() - start);
    }
    post('media-floor', { times, characters });
  };
  const r = play.getBoundingClientRect();
  post('media-layout', { play: [r.x + r.width / 2, r.y + r.height / 2] });
})();
`;

export function page() {
  const html = chatPage({
    title: 'Alice',
    rows: [
      messageRow({ wireId: wire(false, ids.text), time: '10:01, 18/04/2026', text: 'Here is the voice note and the clip.' }),
      messageRow({ wireId: wire(false, ids.voice), time: '10:02, 18/04/2026', inner: voiceInner({ timer: '0:02' }) }),
      messageRow({ wireId: wire(false, ids.video), time: '10:03, 18/04/2026', inner: videoInner() }),
      messageRow({ wireId: wire(false, ids.forwarded), time: '10:04, 18/04/2026', inner: videoInner() }),
    ],
  });
  return html.replace('</body>', `<script>${script}</script></body>`);
}
