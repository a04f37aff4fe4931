// The ERP host comes back and the user clicks "重试" on the error page.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

import { outage } from './erp-outage.mjs';

const run = promisify(execFile);
await outage(async ({ box, note }) => {
  if (!box) return;
  await run('xdotool', ['mousemove', String(box.x + box.w / 2), String(box.y + box.h / 2), 'click', '1']);
  note('clicked');
});
