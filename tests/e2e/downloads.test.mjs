// Where downloads of every view are saved, and how they are announced.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { named, runScenario, workRoot } from './support.mjs';

test('downloads take a free name that fits, never touch a file there, and are announced', { timeout: 180_000 }, async () => {
  mkdirSync(workRoot, { recursive: true });
  const home = mkdtempSync(join(workRoot, 'downloads-home-'));
  try {
    mkdirSync(join(home, 'Downloads'));
    writeFileSync(join(home, 'Downloads', 'photo.jpg'), 'old photo');
    writeFileSync(join(home, 'Downloads', 'quote.pdf'), 'old quote');
    // "打开所在文件夹" of every notification is pressed as it is shown.
    process.env.QUORIN_NOTIFICATION_CLICKS = '打开所在文件夹';
    const run = await runScenario('downloads', { timeout: 90, home });
    delete process.env.QUORIN_NOTIFICATION_CLICKS;
    const [result] = named(run, 'downloads');
    assert.ok(result, run.log);
    assert.deepEqual(result.opened, { ok: true });

    // 82 characters of three bytes and ".pdf" (250 bytes): cut to whole characters, with room
    // for the engine's temporary name and a number.
    const long = '报'.repeat(77) + '.pdf';
    const downloads = join(run.work, 'home/Downloads');
    const read = (name) => readFileSync(join(downloads, name), 'utf8');
    assert.deepEqual(run.downloads, [long, 'nested.txt', 'photo (1).jpg', 'photo.jpg', 'quote (1).pdf', 'quote.pdf', 'upper.txt'].sort());
    assert.deepEqual(['photo.jpg', 'quote.pdf'].map(read), ['old photo', 'old quote']);
    assert.deepEqual(['photo (1).jpg', 'quote (1).pdf', 'upper.txt'].map(read), ['new photo', 'new quote', 'downloaded upper.txt\n']);
    assert.equal(read(long), `downloaded ${'报'.repeat(82)}.pdf\n`);

    // One notification per download that ended, none for the refused one.
    const finished = (name) => ({ summary: '下载完成', body: name, actions: ['打开', '打开所在文件夹'] });
    const seen = result.notifications.map(({ summary, body, actions }) => ({ summary, body, actions }));
    const byName = (a, b) => (a.body < b.body ? -1 : a.body > b.body ? 1 : 0);
    assert.deepEqual(seen.sort(byName), [
      { summary: '下载失败', body: 'broken.bin', actions: [] },
      finished('nested.txt'),
      finished('photo (1).jpg'),
      finished('quote (1).pdf'),
      finished('upper.txt'),
      finished(long),
    ].sort(byName));

    // It shows the file in the desktop's file manager.
    const uri = (name) => `file://${encodeURI(join(downloads, name))}`;
    const saved = ['nested.txt', 'photo (1).jpg', 'quote (1).pdf', 'upper.txt', long];
    assert.deepEqual(result.fileManager.map((call) => call.ShowItems).sort(), saved.map((name) => [uri(name)]).sort());
    assert.deepEqual(result.handoffs, []);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});
