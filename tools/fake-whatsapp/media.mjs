// Media files of the stand-in's chats, and a small board through which a chat page and the ERP
// page exchange what neither can see of the other (where a control sits, in-page timings).
//   GET  /__media/NAME            one of `mediaFiles`
//   POST /__media/board/KEY       stores the JSON body under KEY
//   GET  /__media/board/KEY       {value} stored under KEY, or {} while there is none
import { patternBytes, wavBytes } from '../../tests/fixtures/whatsapp/media.mjs';

let files = null;
// name -> {bytes, type}; made on first use (the video takes a moment).
export function mediaFiles() {
  files ??= {
    'voice.wav': { bytes: wavBytes({ seconds: 2 }), type: 'audio/wav' },
    'video.mp4': { bytes: patternBytes(20 * 1024 * 1024), type: 'video/mp4' },
  };
  return files;
}

const board = new Map();
const cors = { 'Access-Control-Allow-Origin': '*', 'Cache-Control': 'no-store' };
const KEY = /^[a-z0-9-]+$/;

export async function handleMedia(req, res, path) {
  const entry = /^\/__media\/board\/([^/]+)$/.exec(path);
  if (entry && KEY.test(entry[1])) {
    if (req.method === 'POST') {
      let body = '';
      req.setEncoding('utf8');
      for await (const chunk of req) body += chunk;
      try {
        board.set(entry[1], JSON.parse(body));
      } catch {
        res.writeHead(400, cors);
        res.end();
        return true;
      }
      res.writeHead(204, cors);
      res.end();
      return true;
    }
    res.writeHead(200, { 'Content-Type': 'application/json', ...cors });
    res.end(JSON.stringify(board.has(entry[1]) ? { value: board.get(entry[1]) } : {}));
    return true;
  }
  const name = /^\/__media\/([a-z0-9.-]+)$/.exec(path);
  const file = name && Object.hasOwn(mediaFiles(), name[1]) ? mediaFiles()[name[1]] : null;
  if (!file) return false;
  res.writeHead(200, { 'Content-Type': file.type, 'Content-Length': file.bytes.length, ...cors });
  res.end(file.bytes);
  return true;
}

// For a chat page: the voice player of the row whose data-id ends with `id` gets an <audio>
// holding the stand-in's voice note as a blob URL, as WhatsApp has once a note is loaded; and a
// look for the player (a play mark and a track).
export const loadedVoice = (id) => `<style>
  .voice-player button { border: 0; border-radius: 50%; background: #8696a0; color: #fff; width: 30px; height: 30px; }
  .voice-player [data-icon="audio-play"]::before { content: '▶'; font-size: 12px; }
  .voice-player [role="slider"] { background: #c5cacd; border-radius: 2px; }
  .voice-player .timer { font-size: 12px; color: #667781; }
</style><script>
  fetch('/__media/voice.wav').then((r) => r.blob()).then((blob) => {
    const audio = document.createElement('audio');
    audio.preload = 'none';
    audio.src = URL.createObjectURL(blob);
    document.querySelector('[data-id$="_${id}"] [data-testid="audio-player"]').append(audio);
  });
</script>`;
