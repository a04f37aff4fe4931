// Drivers for runs where the main view fails to load an ERP page (the host unreachable from the
// start, sandbox.sh --erp-offline, or a connection dropped): wait for the main view's error page
// on the screen, then bring the host back and let `recover` make the program try again. Each step
// lands in DIR/driver.jsonl.
import { execFile } from 'node:child_process';
import { appendFileSync, existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const retryBlue = '#1f6feb';

export async function outage(recover) {
  const work = process.argv[2];
  const note = (name, data = {}) => appendFileSync(join(work, 'driver.jsonl'), JSON.stringify({ name, ...data }) + '\n');
  const log = () => (existsSync(join(work, 'quorin.log')) ? readFileSync(join(work, 'quorin.log'), 'utf8') : '');
  const shot = join(work, 'error-page.png');
  // The retry button's box on the screen, once the page is drawn.
  const button = async () => {
    await run('import', ['-window', 'root', shot]);
    const { stdout } = await run('convert', [shot, '-fill', 'black', '+opaque', retryBlue, '-trim', '-format', '%X %Y %w %h', 'info:']);
    const [x, y, w, h] = stdout.trim().split(/\s+/).map(Number);
    return w > 40 && h > 20 ? { x, y, w, h } : null;
  };
  let failure = null;
  for (let i = 0; i < 600 && !failure; i += 1, await sleep(100)) {
    failure = /main view: cannot load (\S+): (.*)/.exec(log());
  }
  note('failure', { address: failure?.[1], reason: failure?.[2] });
  let box = null;
  for (let i = 0; i < 100 && !box; i += 1) box = await button().catch(() => null) ?? (await sleep(200), null);
  note('error-page', { button: box });
  const online = join(work, 'etc/hosts.online');
  if (existsSync(online)) writeFileSync('/etc/hosts', readFileSync(online));
  await recover({ box, note });
}
