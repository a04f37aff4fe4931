// Test hook: finds the web process that renders a page and kills it, as the kernel or a crash
// would. The engine says nothing about which of its processes serves which view, so the page
// that is to die keeps its process busy while the hook watches: the web process whose main thread
// gains the most CPU time meanwhile is the one.
//   POST /__web-process {kill?: true, delayMs?: 250, sampleMs?: 800}
//     -> {pid, processes: [{pid, cpu}], killedAt} (cpu: clock ticks gained), after `kill -9 pid`
//        when asked (killedAt: the server's Date.now() then); pid is null when no process stood out
//   POST /__web-process {killPid: N} -> {pid, killedAt}: kills that web process (one found before)
//   POST /__web-process {history: true} -> {kills: [{pid, killedAt}]}, every kill so far, for a
//        page whose own process was the one killed
import { readdirSync, readFileSync } from 'node:fs';

const kills = [];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function webProcesses() {
  const found = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      // The main thread, where the page's script runs; painting has threads of its own.
      const stat = readFileSync(`/proc/${entry}/task/${entry}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      if (!name.startsWith('WebKitWebProces')) continue;
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      // utime and stime are fields 14 and 15 of the whole line.
      found.set(Number(entry), Number(fields[11]) + Number(fields[12]));
    } catch {
      // The process went away meanwhile.
    }
  }
  return found;
}

export async function webProcessHook(req, res) {
  let body = '';
  req.setEncoding('utf8');
  for await (const chunk of req) body += chunk;
  const { kill = false, killPid, history = false, delayMs = 250, sampleMs = 800 } = body ? JSON.parse(body) : {};
  const answer = (value) => {
    res.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store', 'Access-Control-Allow-Origin': '*' });
    res.end(JSON.stringify(value));
  };
  if (history) return answer({ kills });
  if (killPid) {
    if (!webProcesses().has(killPid)) return answer({ pid: null, killedAt: null });
    process.kill(killPid, 'SIGKILL');
    const killedAt = Date.now();
    kills.push({ pid: killPid, killedAt });
    return answer({ pid: killPid, killedAt });
  }
  await sleep(delayMs);
  const before = webProcesses();
  const gained = () => [...webProcesses()].filter(([pid]) => before.has(pid))
    .map(([pid, cpu]) => ({ pid, cpu: cpu - before.get(pid) }))
    .sort((a, b) => b.cpu - a.cpu);
  // Only a clear winner is killed: a busy page gains most of a core, an idle one next to nothing.
  // On a loaded machine the busy page gets a smaller share, so the watch goes on (up to four
  // times as long) until one process stands out.
  const standsOut = ([first, second]) => first && first.cpu >= 20 && first.cpu > 3 * (second?.cpu ?? 0);
  await sleep(sampleMs);
  let processes = gained();
  for (const until = Date.now() + 3 * sampleMs; !standsOut(processes) && Date.now() < until; processes = gained()) {
    await sleep(100);
  }
  const pid = standsOut(processes) ? processes[0].pid : null;
  let killedAt = null;
  if (kill && pid) {
    process.kill(pid, 'SIGKILL');
    killedAt = Date.now();
    kills.push({ pid, killedAt });
  }
  answer({ pid, processes, killedAt });
}
