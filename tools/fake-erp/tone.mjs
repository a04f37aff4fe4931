// MP3 files of a sine tone, made on demand with sox and lame (tools/install-deps.sh installs them)
// and kept per process: the voice-note tests and the demo stage these.
import { execFileSync } from 'node:child_process';

const made = new Map();

// MP3 bytes of `seconds` of a `hz` tone at half of full scale, mono, 44.1 kHz.
export function toneMp3({ seconds = 3, hz = 440, bitrate = 64 } = {}) {
  const key = `${seconds}/${hz}/${bitrate}`;
  if (!made.has(key)) {
    const wav = execFileSync('sox', ['-n', '-r', '44100', '-c', '1', '-b', '16', '-t', 'wav', '-',
      'synth', String(seconds), 'sine', String(hz), 'vol', '0.5'], { maxBuffer: 64 << 20, stdio: ['ignore', 'pipe', 'ignore'] });
    made.set(key, execFileSync('lame', ['--quiet', '-b', String(bitrate), '-', '-'], { input: wav, maxBuffer: 64 << 20 }));
  }
  return made.get(key);
}

// GET /__tone.mp3?seconds=S&hz=F on the fake ERP origin: the file, for pages that stage it.
export function toneRoute(url) {
  const seconds = Math.min(Math.max(Number(url.searchParams.get('seconds')) || 3, 0.1), 200);
  const hz = Math.min(Math.max(Number(url.searchParams.get('hz')) || 440, 50), 4000);
  return toneMp3({ seconds, hz, bitrate: seconds > 30 ? 8 : 64 });
}
