// Only looks: once the error page is on the screen the run ends.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { outage } from './erp-outage.mjs';

await outage(async () => writeFileSync(join(process.argv[2], 'done'), ''));
