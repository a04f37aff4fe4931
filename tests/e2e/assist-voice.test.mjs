// Attachments and voice notes in the product's engine, against a stand-in chat whose recorder
// records the stream it is given.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { named, runScenario } from './support.mjs';

// What the recorder took must be the clip: a take a little longer than the clip (it runs from the
// microphone's opening to the pause), sounding for about the clip's length, at the tone's pitch. A
// sine at half of full scale has an rms of 0.354. On a loaded machine the engine drops buffers
// (silent gaps, a lower rms), so the sounding part may fall short of the clip; an underrun can also
// repeat a buffer or two (3.34 s of a 3 s clip seen once with the whole suite running in parallel).
function assertClip(take, seconds) {
  assert.equal(take.sent, true);
  assert.ok(take.seconds >= seconds && take.seconds < seconds + 2.5, `a take of ${take.seconds} s for a ${seconds} s clip`);
  assert.ok(take.activeSeconds > seconds * 0.6 && take.activeSeconds < seconds + 0.5, `sounding ${take.activeSeconds} s of a ${seconds} s clip`);
  assert.ok(take.rms > 0.1 && take.rms < 0.4, `rms ${take.rms}`);
  assert.ok(Math.abs(take.hz - 440) < 30, `pitch ${take.hz} Hz`);
}

test('attach both ways, and a voice note staged, sent and acknowledged, with and without a gesture', { timeout: 240_000 }, async () => {
  const run = await runScenario('assist-voice', { timeout: 180 });
  assert.deepEqual(named(run, 'voice-failed'), [], run.log);
  const [result] = named(run, 'voice-run');
  assert.ok(result, run.log);
  assert.equal(result.calibrated, true);

  assert.deepEqual([result.attachInput.value, result.attachDrop.value], [{ status: 'dispatched' }, { status: 'dispatched' }]);
  const text = 'Price list 2026: 500 units, FOB Ningbo.';
  const [input] = named(run, 'attach-input');
  assert.deepEqual(input.file, { name: 'price-list.txt', type: 'text/plain', size: text.length, text });
  const [drop] = named(run, 'attach-drop');
  assert.deepEqual(drop.events, ['dragenter', 'dragover', 'drop']);
  assert.deepEqual(drop.file, { name: 'terms.txt', type: 'text/plain', size: text.length, text });

  const ended = named(run, 'voice-ended');
  const takes = named(run, 'recorder-take');
  const requests = named(run, 'recorder-request');
  for (const [round, id, page] of [
    ['plain', 'voice-e2e-plain', '/chat/voice?engine=stream'],
    ['gesture', 'voice-e2e-gesture', '/chat/voice?gesture=1'],
  ]) {
    const note = result[round];
    assert.deepEqual(note.started.value, { status: 'pending', phase: 'decode' }, round);
    assert.equal(note.last.value.status, 'voice-preview', `${round}: ${note.trail.join(' ')}`);
    const phases = [...new Set(note.trail.map((step) => step.split('/')[1]))];
    // The engine made inside the shell's evaluation runs at once: no gesture phase. A page whose
    // engines wait for a press gets the button, and the user's click on it starts the recording.
    assert.equal(phases.includes('gesture'), round === 'gesture', `${round}: ${note.trail.join(' ')}`);
    assert.equal(note.gestureClicks, round === 'gesture' ? 1 : 0);
    assert.ok(phases.includes('recording'), round);
    assert.equal(note.voiceSentId, id);
    assert.deepEqual(note.voiceMessages, ['outbound']);

    const href = `https://web.whatsapp.com${page}`;
    const [end] = ended.filter((r) => r.href === href);
    assert.deepEqual([end.status, end.ownGetUserMedia, end.liveTracks], ['voice-preview', false, 0], round);
    const [take] = takes.filter((r) => r.href === href);
    assert.ok(take, `${round}: no take reported`);
    assertClip(take, result.clipSeconds);
    // One getUserMedia call, answered with the clip (the gesture round double-clicks its button).
    assert.deepEqual(requests.filter((r) => r.href === href).map((r) => r.stream ?? r.error), ['audio'], round);
  }

  // Cancelled before WhatsApp asked: its late request never reaches the microphone, and the page's
  // own getUserMedia is back once it has been refused.
  const { late } = result;
  assert.deepEqual(late.cancelled?.value, { status: 'cancelled', phase: 'waiting', seconds: 0 }, late.trail.join(' '));
  const refused = requests.filter((r) => r.href === 'https://web.whatsapp.com/chat/voice?ask=late');
  assert.equal(refused.length, 1, 'one late request, answered');
  assert.match(refused[0].error ?? '', /^NotAllowedError: /);
  assert.equal(refused[0].ownGetUserMedia, false);
  assert.equal(takes.filter((r) => r.href.endsWith('?ask=late')).length, 0);
});
