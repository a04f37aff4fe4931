// The ERP host comes back together with the network (a default route appears): the program
// tries again by itself.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

import { outage } from './erp-outage.mjs';

const run = promisify(execFile);
await outage(async ({ note }) => {
  await run('ip', ['route', 'add', 'default', 'dev', 'lo']);
  note('route-added');
});
