// Runs one scenario in the sandbox and reads back what happened there.
import { spawn } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

export const binary = process.env.QUORIN_BINARY;
export const workRoot = process.env.QUORIN_E2E_WORK || join(here, '../../build/e2e');

// A sandbox ends with its outer process, which ignores SIGTERM: stop it with SIGKILL.
const running = new Set();
const stopAll = () => {
  for (const child of running) child.kill('SIGKILL');
};
process.on('exit', stopAll);
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    stopAll();
    process.exit(1);
  });
}

const read = (file) => (existsSync(file) ? readFileSync(file, 'utf8') : '');
const lines = (text) => text.split('\n').filter(Boolean);

export const probe = process.env.QUORIN_SHELL_PROBE;

// `home`: a directory whose files are copied into the run's fresh HOME before the program starts.
// `proxyOnly`: the hosts are reachable only through the desktop's proxy (sandbox.sh --proxy-only).
// `expect`: {handoffs, downloads}, how many the run waits for after the page's "done".
// `inputMethod`: "ibus" makes it GTK's input method (sandbox.sh --input-method).
// `socksOnly`: their names resolve only in the desktop's SOCKS5 proxy (sandbox.sh --socks-only).
// `scenario`: the scenario file's name when it differs from the run's.
// `erpOffline` ("dns" or "refused"), `driver` (a file in drivers/) and `networkMonitor`: see sandbox.sh.
export async function runScenario(name, { timeout = 60, program = binary, home, proxyOnly = false, expect = {},
                                          inputMethod, socksOnly = false, scenario = name, erpOffline, driver,
                                          networkMonitor } = {}) {
  const work = join(workRoot, name);
  rmSync(work, { recursive: true, force: true });
  const started = Date.now();
  const args = ['--binary', program, '--work', work, '--timeout', String(timeout)];
  const scenarioFile = join(here, 'scenarios', `${scenario}.js`);
  if (existsSync(scenarioFile)) args.push('--scenario', scenarioFile);
  if (erpOffline) args.push('--erp-offline', erpOffline);
  if (driver) args.push('--driver', join(here, 'drivers', driver));
  if (networkMonitor) args.push('--network-monitor', networkMonitor);
  if (home) args.push('--home-from', home);
  if (proxyOnly) args.push('--proxy-only');
  if (expect.handoffs) args.push('--expect-handoffs', String(expect.handoffs));
  if (expect.downloads) args.push('--expect-downloads', String(expect.downloads));
  if (inputMethod) args.push('--input-method', inputMethod);
  if (socksOnly) args.push('--socks-only');
  const code = await new Promise((resolve, reject) => {
    const child = spawn(join(here, 'sandbox.sh'), args, { stdio: ['ignore', 'ignore', 'pipe'] });
    running.add(child);
    // The sandbox keeps its own time; this is the backstop should it hang in its set-up.
    const backstop = setTimeout(() => child.kill('SIGKILL'), (timeout + 60) * 1000);
    let stderr = '';
    child.stderr.on('data', (d) => (stderr += d));
    child.on('error', reject);
    child.on('exit', (c, signal) => {
      clearTimeout(backstop);
      running.delete(child);
      resolve(c === 0 ? 0 : `${c ?? signal}: ${stderr}`);
    });
  });
  if (code !== 0) throw new Error(`sandbox failed (${code})`);
  const downloads = join(work, 'home/Downloads');
  return {
    work,
    seconds: (Date.now() - started) / 1000,
    reports: lines(read(join(work, 'reports.jsonl'))).map((l) => JSON.parse(l)),
    // Every request the fake servers received: {host, method, url, body?}.
    requests: lines(read(join(work, 'requests.jsonl'))).map((l) => JSON.parse(l)),
    proxied: lines(read(join(work, 'proxy.jsonl'))).map((l) => JSON.parse(l)),
    handoffs: lines(read(join(work, 'handoffs.txt'))),
    windows: read(join(work, 'windows.txt')),
    log: read(join(work, 'quorin.log')),
    rc: read(join(work, 'quorin.rc')).trim(),
    downloads: existsSync(downloads) ? readdirSync(downloads).sort() : [],
  };
}

export const named = (run, name) => run.reports.filter((r) => r.name === name);
