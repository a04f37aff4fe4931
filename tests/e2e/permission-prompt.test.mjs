// The WhatsApp view asks the user about a site's requests for the microphone and notifications,
// keeps the answer in the profile, and the engine shows allowed notifications on the desktop.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { named, runScenario, workRoot } from './support.mjs';

const profileFolder = join('.local/share/vi.dedoziriz.uruzoza/whatsapp-profiles', '0123456789abcdef'.repeat(2));

test('allow and block in the prompt; the answers are kept per profile and site', { timeout: 180_000 }, async () => {
  const run = await runScenario('permission-prompt', { timeout: 90 });
  assert.deepEqual(named(run, 'permissions-failed'), [], run.log);
  const [result] = named(run, 'permission-prompt');
  assert.ok(result, run.log);
  assert.equal(result.calibrated, true);
  // Each request showed the bar; the click on its button answered it.
  assert.deepEqual(
    [result.notificationsAsked, result.notificationsAnswered, result.microphoneAsked, result.microphoneAnswered],
    [true, true, true, true],
  );
  assert.deepEqual(result.first, ['notifications: granted', 'microphone: NotAllowedError']);
  assert.deepEqual(result.atLoad, ['permission at load: default']);
  assert.equal(result.barGone, true);
  // After a reload the same requests are answered at once, with no bar.
  assert.equal(result.reloaded, true);
  assert.deepEqual(result.again, result.first);
  assert.equal(result.barAgain, false);

  // The engine hands the allowed page's notifications (one per load) to the desktop's service.
  assert.deepEqual(result.notificationEvents, ['notification: shown']);
  const notifications = readFileSync(join(run.work, 'notifications.jsonl'), 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
  assert.deepEqual(notifications.map((n) => [n.summary, n.body]), [
    ['Alice', 'Could you send the latest price list?'],
    ['Alice', 'Could you send the latest price list?'],
  ]);

  const kept = readFileSync(join(run.work, 'home', profileFolder, 'site-permissions'), 'utf8');
  assert.deepEqual(kept.split('\n').filter(Boolean).sort(), [
    'allow notifications https://web.whatsapp.com',
    'block microphone https://web.whatsapp.com',
  ]);
});

test('after a restart a page reads the kept notification answer before it asks', { timeout: 120_000 }, async () => {
  mkdirSync(workRoot, { recursive: true });
  const home = mkdtempSync(join(workRoot, 'kept-home-'));
  try {
    mkdirSync(join(home, profileFolder), { recursive: true });
    writeFileSync(join(home, profileFolder, 'site-permissions'), 'allow notifications https://web.whatsapp.com\n');
    const run = await runScenario('permission-kept', { timeout: 60, home });
    assert.deepEqual(named(run, 'permissions-failed'), [], run.log);
    assert.deepEqual(named(run, 'permission-kept')[0]?.atLoad, ['permission at load: granted'], run.log);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

test('a kept file that cannot be read is asked again and left as it was', { timeout: 180_000 }, async () => {
  mkdirSync(workRoot, { recursive: true });
  const home = mkdtempSync(join(workRoot, 'unreadable-home-'));
  const kept = 'allow notifications https://web.whatsapp.com\nallow microphone https://web.whatsapp.com later\n';
  try {
    mkdirSync(join(home, profileFolder), { recursive: true });
    writeFileSync(join(home, profileFolder, 'site-permissions'), kept);
    const run = await runScenario('permission-unreadable', { timeout: 90, home, scenario: 'permission-prompt' });
    const [result] = named(run, 'permission-prompt');
    assert.ok(result, run.log);
    // Nothing was answered from the file: both requests were asked, and answered.
    assert.deepEqual(result.atLoad, ['permission at load: default']);
    assert.deepEqual([result.notificationsAsked, result.microphoneAsked], [true, true]);
    assert.deepEqual(result.first, ['notifications: granted', 'microphone: NotAllowedError']);
    assert.equal(readFileSync(join(run.work, 'home', profileFolder, 'site-permissions'), 'utf8'), kept);
    assert.equal(run.log.split('\n').filter((l) => l.includes('site permission answers could not be read')).length, 1, run.log);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});
