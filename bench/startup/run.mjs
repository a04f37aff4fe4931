// Start-up cost of quorin against a bare GTK 4 + WebKitGTK window that opens the same page, each
// launched in the e2e sandbox (fresh HOME, fake ERP server), runs interleaved: the time from
// launch to the end of the start page's load event, and the memory of the program's process tree
// (UI process, web process, network process) once loaded and settled: the sum of their resident
// sets (the goal's measure; libraries shared by the processes count once per process) and their
// anonymous part (heaps, stacks, JIT code; unlike PSS or private pages it does not depend on what
// else runs on the machine).
//   node bench/startup/run.mjs [BUILD_DIR] [RUNS]      (defaults: build, 7)
import { spawn } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, readlinkSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const build = resolve(process.argv[2] ?? join(root, 'build'));
const runs = Number(process.argv[3] ?? 7);
const settleMs = 2000;
const programs = [
  { name: 'quorin', file: join(build, 'src/main/quorin') },
  { name: 'bare window', file: join(build, 'bench/startup/quorin_bare_window') },
];
for (const p of programs) {
  if (!existsSync(p.file)) throw new Error(`${p.file} is missing: build it first`);
  p.real = realpathSync(p.file);
}

const read = (file) => {
  try {
    return readFileSync(file, 'utf8');
  } catch {
    return '';
  }
};

// pid -> parent pid for every process on the machine (the sandbox's pid namespace is visible here).
function processTable() {
  const parents = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const stat = read(`/proc/${name}/stat`);
    const m = /\) \S+ (\d+)/.exec(stat);
    if (m) parents.set(Number(name), Number(m[1]));
  }
  return parents;
}

function descendants(parents, top) {
  const found = [top];
  for (let i = 0; i < found.length; i++) {
    for (const [pid, parent] of parents) if (parent === found[i]) found.push(pid);
  }
  return found;
}

const kib = (text, key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);

// Memory of the program's own process and everything below it, per process name.
function memory(sandboxPid, program) {
  const parents = processTable();
  const exeOf = (pid) => {
    try {
      return readlinkSync(`/proc/${pid}/exe`);
    } catch {
      return '';
    }
  };
  const main = descendants(parents, sandboxPid).find((pid) => exeOf(pid) === program.real);
  if (!main) throw new Error(`${program.name}: its process is gone`);
  const byName = {};
  let rss = 0;
  let anon = 0;
  for (const pid of descendants(parents, main)) {
    const name = read(`/proc/${pid}/comm`).trim();
    const status = read(`/proc/${pid}/status`);
    const r = kib(status, 'VmRSS');
    const p = kib(status, 'RssAnon');
    // QUORIN_BENCH_SMAPS=DIR keeps every process's memory map there, to see where the memory goes.
    if (process.env.QUORIN_BENCH_SMAPS) {
      writeFileSync(join(process.env.QUORIN_BENCH_SMAPS, `${program.name.replace(/\W+/g, '-')}-${name}.smaps`),
                    read(`/proc/${pid}/smaps`));
    }
    byName[name] = (byName[name] ?? 0) + r;
    rss += r;
    anon += p;
  }
  return { rss, anon, byName };
}

async function once(program) {
  const work = join(build, 'bench-startup', program.name.replace(/\W+/g, '-'));
  // Nothing of the last run may be mistaken for this one's.
  for (const f of ['reports.jsonl', 'started-at', 'done']) rmSync(join(work, f), { force: true });
  const child = spawn(join(root, 'tests/e2e/sandbox.sh'),
                      ['--binary', program.file, '--work', work, '--scenario', join(here, 'scenario.js'), '--timeout', '90'],
                      { stdio: ['ignore', 'ignore', 'inherit'] });
  const exited = new Promise((done) => child.on('exit', done));
  try {
    const deadline = Date.now() + 80_000;
    let loaded;
    while (!loaded) {
      if (Date.now() > deadline || child.exitCode !== null) throw new Error(`${program.name}: no load report; see ${work}`);
      loaded = read(join(work, 'reports.jsonl')).split('\n').filter(Boolean).map(JSON.parse)
        .find((r) => r.name === 'startup-loaded');
      if (!loaded) await sleep(25);
    }
    // quorin's page has its bridge, the bare window's none: each ran what it should.
    if ((loaded.bridge === 'string') !== (program.name === 'quorin')) throw new Error(`${program.name}: bridge ${loaded.bridge}`);
    const startedAt = Number(read(join(work, 'started-at'))) * 1000;
    await sleep(settleMs);
    return { loadMs: loaded.loadedAt - startedAt, navigationMs: loaded.navigationAt - startedAt,
             responseMs: loaded.responseAt - startedAt, ...memory(child.pid, program) };
  } finally {
    writeFileSync(join(work, 'done'), '');
    await exited;
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const mib = (k) => k / 1024;

// One discarded round first: it brings the binaries and libraries into the page cache.
const results = new Map(programs.map((p) => [p.name, []]));
for (let round = 0; round <= runs; round++) {
  for (const p of round % 2 ? programs : [...programs].reverse()) {
    const r = await once(p);
    if (round > 0) results.get(p.name).push(r);
    process.stderr.write(`  ${round ? `run ${round}` : 'warm-up'} ${p.name}: ${r.loadMs.toFixed(0)} ms, ` +
                         `RSS ${mib(r.rss).toFixed(1)} MiB\n`);
  }
}

const summary = {};
console.log(`start-up, launch to the start page's load (median of ${runs}), and memory once loaded (+${settleMs / 1000} s):`);
for (const p of programs) {
  const rs = results.get(p.name);
  const s = (summary[p.name] = {
    loadMs: median(rs.map((r) => r.loadMs)),
    minMs: Math.min(...rs.map((r) => r.loadMs)),
    navigationMs: median(rs.map((r) => r.navigationMs)),
    responseMs: median(rs.map((r) => r.responseMs)),
    rss: mib(median(rs.map((r) => r.rss))),
    anon: mib(median(rs.map((r) => r.anon))),
  });
  const names = Object.keys(rs[0].byName);
  const parts = names.map((n) => `${n} ${mib(median(rs.map((r) => r.byName[n] ?? 0))).toFixed(1)}`).join(', ');
  console.log(`  ${p.name.padEnd(12)} ${s.loadMs.toFixed(0).padStart(5)} ms (best ${s.minMs.toFixed(0)};` +
              ` navigation starts at ${s.navigationMs.toFixed(0)}, response ends at ${s.responseMs.toFixed(0)})` +
              `   RSS ${s.rss.toFixed(1)} MiB (${parts}), anonymous ${s.anon.toFixed(1)} MiB`);
}
const q = summary.quorin;
const b = summary['bare window'];
const timeRatio = q.loadMs / b.loadMs;
const extra = q.rss - b.rss;
console.log(`  quorin / bare: time ${timeRatio.toFixed(2)}x (goal <= 1.2x: ${timeRatio <= 1.2 ? 'met' : 'MISSED'}),` +
            ` memory ${extra >= 0 ? '+' : ''}${extra.toFixed(1)} MiB RSS (goal <= +15 MiB: ${extra <= 15 ? 'met' : 'MISSED'}),` +
            ` ${(q.anon - b.anon) >= 0 ? '+' : ''}${(q.anon - b.anon).toFixed(1)} MiB anonymous`);
