// The WhatsApp view asks the user about a site's requests for the microphone and notifications,
// keeps the answer in the profile, and the engine shows allowed notifications on the desktop.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { named, runScenario } from './support.mjs';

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

  const profile = '0123456789abcdef'.repeat(2);
  const kept = readFileSync(
    join(run.work, 'home/.local/share/vi.dedoziriz.uruzoza/whatsapp-profiles', profile, 'site-permissions'),
    'utf8',
  );
  assert.deepEqual(kept.split('\n').filter(Boolean).sort(), [
    'allow notifications https://web.whatsapp.com',
    'block microphone https://web.whatsapp.com',
  ]);
});
