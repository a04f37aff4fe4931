// Saved logins end to end: the bridge on the fake ERP's login pages, the program's commands and
// the sandbox's real keyring, and the index file they leave in the fresh HOME.
import assert from 'node:assert/strict';
import { existsSync, lstatSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { named, runScenario } from './support.mjs';

const wrongPage = '只可在Quorin桌面登录页面管理已保存账号。';
const badEmail = '请选择有效的登录邮箱。';
const ok = (value) => ({ ok: true, value });
const refused = (error) => ({ ok: false, type: 'string', error });

const indexPath = '.local/share/vi.dedoziriz.uruzoza/saved-login-accounts.json';
const indexOf = (run) => {
  const file = join(run.work, 'home', indexPath);
  return existsSync(file) ? readFileSync(file, 'utf8') : null;
};
// Every file the run left in HOME, outside the keyring's own directory.
const homeFiles = (run) => {
  const home = join(run.work, 'home');
  return readdirSync(home, { recursive: true })
    .filter((f) => !f.startsWith('.local/share/keyrings/') && lstatSync(join(home, f)).isFile())
    .map((f) => join(home, f));
};
const finished = (run) =>
  assert.ok(named(run, 'done').length, `scenario did not finish: ${JSON.stringify(run.reports)}\n${run.log}`);

test('logins are saved normalised, with the password exact, and only the login page reads them', { timeout: 180_000 }, async () => {
  const run = await runScenario('saved-logins');
  finished(run);
  const password = '  pa55 word\u3000 ';
  const changed = ' new secret ';

  const [login] = named(run, 'login');
  assert.deepEqual(login.empty, ok([]));
  assert.deepEqual(login.unknown, ok(null));
  assert.deepEqual(login.written, ok(null));
  assert.deepEqual(login.listed, ok(['a@b.com']));
  assert.deepEqual(login.read, ok(password));
  assert.deepEqual(login.readMessy, ok(password));

  const [change] = named(run, 'change-password');
  assert.deepEqual(change.listed, ok(['a@b.com']));
  assert.deepEqual(change.written, ok(null));
  assert.deepEqual(change.read, refused(wrongPage));
  assert.deepEqual(change.removed, refused(wrongPage));
  assert.deepEqual(change.badEmail, refused(badEmail));

  // Off the login pages the bridge has no store, and the access rules refuse the raw calls.
  const [whatsapp] = named(run, 'whatsapp');
  assert.equal(whatsapp.bridge, 'undefined');
  assert.deepEqual(whatsapp.list, refused('Command saved_logins not allowed by ACL'));
  assert.deepEqual(whatsapp.read, refused('Command saved_login_read not allowed by ACL'));

  // The write from "/change-password" replaced the password; the refused remove left it.
  const [back] = named(run, 'back');
  assert.deepEqual(back.listed, ok(['a@b.com']));
  assert.deepEqual(back.read, ok(changed));

  const index = indexOf(run);
  assert.equal(index, '["a@b.com"]');
  for (const secret of ['pa55 word', 'new secret']) {
    assert.ok(!run.log.includes(secret), `a password is in the log:\n${run.log}`);
    assert.ok(!index.includes(secret));
  }
  const leaks = homeFiles(run).filter((f) => ['pa55 word', 'new secret'].some((s) => readFileSync(f).includes(s)));
  assert.deepEqual(leaks, []);
});

test('removing on the login page drops the address and keeps the others in order', { timeout: 180_000 }, async () => {
  const run = await runScenario('saved-logins-remove');
  finished(run);
  const [steps] = named(run, 'removed');
  assert.deepEqual(steps.writeZ, ok(null));
  assert.deepEqual(steps.writeA, ok(null));
  assert.deepEqual(steps.sorted, ok(['a@b.com', 'z@y.example']));
  assert.deepEqual(steps.removeA, ok(null));
  assert.deepEqual(steps.afterA, ok(['z@y.example']));
  assert.deepEqual(steps.readA, ok(null));
  assert.deepEqual(steps.removeAgain, ok(null));
  assert.deepEqual(steps.removeZ, ok(null));
  assert.deepEqual(steps.empty, ok([]));
  assert.deepEqual(steps.readZ, ok(null));
  assert.equal(indexOf(run), '[]');
});

// The index as a user may leave it: edited by hand (kept as it is, never normalised or re-sorted
// on reading), or broken (every command fails until it is repaired, and nothing overwrites it).
test('a hand-edited index is used as it is and a broken one stops every command', { timeout: 240_000 }, async (t) => {
  const unavailable = refused('系统密码存储暂不可用。');
  const cases = [
    {
      name: 'hand-edited',
      index: ' [ "Z@y.example" ]\n',
      expect: {
        listed: ok(['Z@y.example']),
        read: ok(null),  // looked up as "z@y.example"
        written: ok(null),
        afterWrite: ok(['Z@y.example', 'z@y.example']),
        removed: ok(null),
        afterRemove: ok(['Z@y.example']),
      },
      after: '["Z@y.example"]',
    },
    {
      name: 'broken',
      index: '{"accounts":["a@b.com"]}',
      expect: Object.fromEntries(['listed', 'read', 'written', 'afterWrite', 'removed', 'afterRemove'].map((k) => [k, unavailable])),
      after: '{"accounts":["a@b.com"]}',
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const home = mkdtempSync(join(tmpdir(), 'quorin-home-'));
      try {
        mkdirSync(join(home, indexPath, '..'), { recursive: true });
        writeFileSync(join(home, indexPath), c.index);
        const run = await runScenario('saved-logins-seeded', { home });
        finished(run);
        const [steps] = named(run, 'seeded');
        for (const [key, value] of Object.entries(c.expect)) assert.deepEqual(steps[key], value, key);
        assert.equal(indexOf(run), c.after);
      } finally {
        rmSync(home, { recursive: true, force: true });
      }
    });
  }
});
