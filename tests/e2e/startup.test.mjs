// Start-up failure without a display.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { test } from 'node:test';

import { binary } from './support.mjs';

test('without a display the program stops at once with the start-up message', () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const result = spawnSync(binary, [], { env, encoding: 'utf8', timeout: 30_000 });
  assert.notEqual(result.status, 0);
  assert.match(result.stderr, /^无法启动Quorin外贸工具: \S/);
  assert.equal(result.stdout, '');
});
