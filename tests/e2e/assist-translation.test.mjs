// Translation notes, draft translation and fill in the product's engine, against a stand-in chat;
// and a chat whose title would be cut inside a character.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { named, runScenario } from './support.mjs';

test('annotate, translate-draft and fill through the WhatsApp view', { timeout: 240_000 }, async () => {
  const run = await runScenario('assist-translation', { timeout: 150 });
  assert.deepEqual(named(run, 'translation-failed'), [], run.log);
  const steps = Object.fromEntries(named(run, 'translation-step').map(({ step, ...rest }) => [step, rest]));
  const probes = {};
  for (const { probe, label, value } of named(run, 'whatsapp-probe')) probes[`${probe}:${label}`] = value;
  const value = (name) => {
    assert.equal(steps[name]?.result?.ok, true, `${name}: ${JSON.stringify(steps[name])}`);
    return steps[name].result.value;
  };

  const { key, messages } = value('snapshot');
  assert.equal(key, '8613800138000@c.us|Alice');
  assert.deepEqual(messages.map((m) => [m.kind, m.part]), [
    ['audio', 'body'], ['audio', 'body'], ['text', 'body'], ['text', 'quote'], ['text', 'body'], ['text', 'body'],
  ]);

  // Notes as placed by annotate.
  assert.deepEqual(value('annotate'), { status: 'annotated' });
  const notes = probes['notes:annotated'];
  assert.deepEqual(notes.map((n) => [n.row.slice(-1), n.attributes['data-velmar-translation'], n.host, n.children.join(' ')]), [
    ['1', 'body', 'copyable-text', 'span'],
    ['2', 'body', 'copyable-text', 'span'],
    ['3', 'body', 'copyable-text', 'span'],
    ['3', 'quote', 'bubble', 'strong span'],
    ['4', 'body', 'voice-bubble', 'div span'],
    ['5', 'body', 'voice-bubble', 'span'],
  ]);
  const [hello, , , quote, voice, plainVoice] = notes;
  assert.deepEqual(hello.attributes, {
    'data-velmar-translation': 'body', dir: 'auto', 'data-velmar-language': 'zh', 'data-velmar-stamp': 's5',
    'data-velmar-source': messages[5].source, 'aria-label': '译文',
  });
  assert.equal(hello.text, '你好，能发一下最新的价目表吗？');
  assert.equal(quote.attributes['aria-label'], '引用译文');
  assert.match(quote.text, /^引用译文\n好的/);
  assert.equal(voice.attributes['aria-label'], '语音原文和译文');
  assert.equal(voice.attributes['data-velmar-voice'], 'inline');
  assert.equal(voice.attributes['data-velmar-layout'], 'row');
  assert.match(voice.text, /^原文：Hello, this is a voice message\.\n你好，这是语音留言。/);
  // Painted bubble with an absolute time stamp vs. an unpainted one with the time in the flow.
  assert.deepEqual([voice.paddingBottom, voice.borderRadius], ['21px', '0px']);
  assert.deepEqual([plainVoice.paddingBottom, plainVoice.borderRadius], ['7px', '8px']);
  for (const note of notes) assert.ok(note.rect[2] > 0 && note.rect[3] > 0, JSON.stringify(note));
  assert.equal(probes['sheets:sheets-annotated'], 1);

  // The repeat changes nothing; the snapshot then reports every note as current.
  assert.deepEqual(value('repeat'), { status: 'annotated' });
  assert.equal(probes['mutations:after-repeat'], probes['mutations:before-repeat']);
  assert.deepEqual(value('snapshot-annotated').messages.map((m) => m.annotation), ['s0', 's1', 's2', 's3', 's4', 's5']);
  assert.ok(existsSync(join(run.work, 'notes.png')), 'screenshot of the pane with notes');

  // Without the original the line goes and the label follows.
  const voiceAfter = probes['notes:without-original'][4];
  assert.equal(voiceAfter.attributes['aria-label'], '译文');
  assert.deepEqual(voiceAfter.children, ['span']);

  // translate-draft: written into the empty composer; the same call again writes nothing.
  assert.deepEqual(value('draft-empty'), { status: 'filled', restoreFocus: true });
  assert.equal(probes['composer:draft-empty'].innerText, 'Hello, the price is 5 USD.');
  assert.deepEqual(value('draft-again'), { status: 'filled' });
  assert.deepEqual(value('draft-clear'), { status: 'cleared', restoreFocus: false });
  assert.equal(probes['composer:draft-clear'].textContent, '');

  // A draft typed with real keystrokes: an offer, then the approved replacement.
  assert.equal(probes['composer:user-typed'].innerText, 'my own words');
  const offer = value('draft-user');
  assert.equal(offer.status, 'draft-exists');
  assert.match(offer.replacementId, /^[0-9a-f-]{36}$/);
  assert.deepEqual(value('draft-approved'), { status: 'filled', restoreFocus: false });
  assert.equal(probes['composer:draft-approved'].innerText, 'Translated reply');
  // A keystroke of the user revokes ownership.
  assert.equal(value('draft-after-edit').status, 'draft-exists');

  // fill.
  assert.deepEqual(value('fill-over-draft'), { status: 'draft-exists' });
  assert.deepEqual(value('fill'), { status: 'filled' });
  assert.equal(probes['composer:fill'].innerText, 'Dear customer,');

  // A group whose title is "A" and 90 party poppers: cut before the split character, so the
  // result stays valid JSON for the native side.
  const party = value('party-snapshot');
  assert.equal(party.label, 'A' + '🎉'.repeat(79));
  assert.equal(party.key, `120363025246125486@g.us|${party.label}`);
});
