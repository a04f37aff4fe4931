// Voice and video media read through the product's engine, checked against the stand-in's bytes.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { test } from 'node:test';

import { mediaFiles } from '../../tools/fake-whatsapp/media.mjs';
import { named, runScenario } from './support.mjs';

const sha = (bytes) => createHash('sha256').update(bytes).digest('hex');
const MiB = 1024 * 1024;

test('a voice note played off the document and a 20 MiB video in slices come back byte for byte', { timeout: 240_000 }, async () => {
  const run = await runScenario('assist-media', { timeout: 150 });
  assert.deepEqual(named(run, 'media-failed'), [], run.log);
  const [read] = named(run, 'media-read');
  assert.ok(read, run.log);
  const files = mediaFiles();

  // Before the play click the voice medium is nowhere the script can see; the video is.
  assert.deepEqual(read.before, { voiceReady: false, videoReady: true, voiceRead: { status: 'unavailable' } });
  assert.equal(read.voiceReady, true);
  assert.deepEqual(read.voice, { status: 'ready', bytes: files['voice.wav'].bytes.length, sha: sha(files['voice.wav'].bytes) });
  assert.deepEqual(read.again, { status: 'loading' });

  assert.deepEqual(read.large, { status: 'large-video', size: 20 * MiB });
  assert.deepEqual(
    read.slices.map(({ offset, size, characters }) => [offset, size, characters]),
    [[0, 6 * MiB, 8388608], [6 * MiB, 6 * MiB, 8388608], [12 * MiB, 6 * MiB, 8388608], [18 * MiB, 2 * MiB, 2796204]],
  );
  assert.ok(Math.max(...read.slices.map((s) => s.resultBytes)) <= 12 * MiB);
  assert.equal(read.videoSha, sha(files['video.mp4'].bytes));
  assert.deepEqual(read.past, { status: 'unavailable' });
});
