// A composer, a drop zone and a video with a fullscreen button, each reporting what the page got
// from the user's input: the paste's and the drop's types and files (with the files' bytes), the
// fullscreen changes, and the composer's text.
const script = `
(() => {
  const report = (name, data) => fetch('/__report', { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ name, ...data, href: location.href }) }).catch(() => {});
  const hex = async (file) => [...new Uint8Array(await file.arrayBuffer())].slice(0, 8)
    .map((b) => b.toString(16).padStart(2, '0')).join('');
  const files = (transfer) => Promise.all([...transfer.files].map(async (f) =>
    ({ name: f.name, type: f.type, size: f.size, head: await hex(f) })));
  const composer = document.getElementById('composer');
  composer.addEventListener('paste', async (e) => {
    const items = [...e.clipboardData.items].map((i) => ({ kind: i.kind, type: i.type }));
    report('input-paste', { types: [...e.clipboardData.types], items, files: await files(e.clipboardData) });
  });
  composer.addEventListener('focus', () => report('input-focus', {}));
  composer.addEventListener('input', () => report('input-text', { text: composer.textContent }));
  const zone = document.getElementById('drop');
  zone.addEventListener('dragover', (e) => e.preventDefault());
  zone.addEventListener('drop', async (e) => {
    e.preventDefault();
    report('input-drop', { types: [...e.dataTransfer.types], files: await files(e.dataTransfer),
      uris: e.dataTransfer.getData('text/uri-list') });
  });
  const video = document.getElementById('video');
  document.getElementById('full').addEventListener('click', () =>
    video.requestFullscreen().then(() => 'ok', (error) => String(error)).then((result) => report('input-fullscreen-request', { result })));
  document.addEventListener('fullscreenchange', () => report('input-fullscreen', {
    element: document.fullscreenElement ? document.fullscreenElement.id : null,
    width: innerWidth, height: innerHeight }));
  // The page's own way out: the key "q" while an element is fullscreen.
  addEventListener('keydown', (e) => { if (e.key === 'q' && document.fullscreenElement) document.exitFullscreen(); });
  report('input-ready', {});
})();
`;

export function page() {
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>WhatsApp</title>
<style>
  body { margin: 0; font: 15px sans-serif; background: #efeae2; }
  #composer { position: absolute; left: 20px; top: 20px; width: 400px; height: 60px; background: #fff; }
  #drop { position: absolute; left: 20px; top: 120px; width: 400px; height: 150px; background: #d9fdd3; }
  #full { position: absolute; left: 20px; top: 300px; width: 120px; height: 40px; }
  #video { position: absolute; left: 200px; top: 300px; width: 160px; height: 90px; background: rgb(0, 128, 0); }
  #video:fullscreen { background: rgb(0, 128, 0); object-fit: contain; }
</style></head><body>
<div id="composer" contenteditable="true" role="textbox"></div>
<div id="drop">drop here</div>
<button id="full">fullscreen</button>
<video id="video" muted></video>
<script>${script}</script></body></html>`;
}
