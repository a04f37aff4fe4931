// A one-to-one chat whose footer records voice notes the way WhatsApp does
// (tests/fixtures/whatsapp/recorder.mjs) and takes attachments, for the voice-note and attachment
// end-to-end runs. With ?gesture=1 the page's audio engines start only from a trusted press (the
// recorder's holdAudio), so the voice note takes its gesture path; with ?engine=stream the recorder
// makes its audio engine in getUserMedia's callback (engineOnStream); with ?ask=late it asks for
// the microphone 2.5 s after the record press. The page reports to the test run:
//   attach-input   {file: {name, type, size, text}}  a file handed to the footer's input (which is
//                  then gone, so the next attach is dropped on the footer)
//   attach-drop    {events, file}  the drag events seen on the footer, and the dropped file
//   voice-ended    {status, ownGetUserMedia, liveTracks}  once the voice-note run has ended
//   recorder-take  what the recorder captured (length, loudness, pitch)
//   recorder-request  {stream | error, ownGetUserMedia}  each getUserMedia outcome of the recorder
import { messageRow } from '../../../tests/fixtures/whatsapp/chat.mjs';
import { recorderPage } from '../../../tests/fixtures/whatsapp/recorder.mjs';

const jid = '8613800138000@c.us';
const row = (index, out, text) =>
  messageRow({ wireId: `${out}_${jid}_3EB0${String(index).padStart(16, '0')}`, out, time: `10:0${index}, 18/04/2026`, text });

const pageScript = `
(() => {
  const report = (name, data) => fetch('/__report', { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ name, ...data, href: location.href }) }).catch(() => {});
  const describe = (file) => file.text().then((text) => ({ name: file.name, type: file.type, size: file.size, text }));
  const footer = document.querySelector('#main footer');
  const input = footer.querySelector('input[type="file"]');
  input.addEventListener('change', () => {
    const file = input.files[0];
    input.remove();
    if (file) describe(file).then((seen) => report('attach-input', { file: seen }));
  });
  const events = [];
  for (const type of ['dragenter', 'dragover', 'drop']) {
    footer.addEventListener(type, (event) => {
      events.push(type);
      if (type !== 'drop') return;
      const file = event.dataTransfer && event.dataTransfer.files[0];
      if (file) describe(file).then((seen) => report('attach-drop', { events: events.slice(), file: seen }));
      else report('attach-drop', { events: events.slice() });
    });
  }
  window.__recorderOnTake = (take) => report('recorder-take', take);
  window.__recorderOnRequest = (outcome) => report('recorder-request', {
    ...outcome,
    ownGetUserMedia: Object.getOwnPropertyDescriptor(navigator.mediaDevices, 'getUserMedia') !== undefined,
  });
  let reported = false;
  setInterval(() => {
    const operation = window.__velmarVoiceAttachment;
    if (reported || !operation || operation.status === 'pending') return;
    reported = true;
    report('voice-ended', {
      status: operation.status,
      ownGetUserMedia: Object.getOwnPropertyDescriptor(navigator.mediaDevices, 'getUserMedia') !== undefined,
      liveTracks: window.__recorder.streams.flatMap((s) => s.getTracks()).filter((t) => t.readyState === 'live').length,
    });
  }, 100);
})();
`;

export function page(url) {
  const html = recorderPage({
    options: {
      holdAudio: url.searchParams.get('gesture') === '1',
      engineOnStream: url.searchParams.get('engine') === 'stream',
      askAfterMs: url.searchParams.get('ask') === 'late' ? 2500 : 0,
    },
    title: 'Alice',
    rows: [
      row(1, false, 'Could you send me a short voice note about the delivery?'),
      row(2, true, 'Of course, one moment.'),
    ],
  });
  return html.replace('</body>', `<script>${pageScript}</script></body>`);
}
