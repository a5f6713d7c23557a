// The track screen in the real plenta, signed in with 200 activities and one running:
// start to the interactive track screen, PSS of the process tree beside a bare WebKitGTK
// window measured in the same run, CPU of the web process while idle with the timer
// running, and how long after each whole second the running tile's figure is updated.
// Printed, never asserted.
//   node bench/track/run.mjs <bin dir> [--runs N] [--idle SECONDS] [--activities N]
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const binDir = path.resolve(process.argv[2] ?? '');
const serverBin = process.env.PLENTA_SERVER_BIN ?? path.join(binDir, 'plenta-server');
const uiDist = path.resolve(process.env.PLENTA_UI_DIST ?? path.join(repo, 'build/ui-dist'));

function option(name, fallback) {
  const index = process.argv.indexOf(`--${name}`);
  const value = index >= 0 ? Number(process.argv[index + 1]) : fallback;
  if (!Number.isFinite(value) || value <= 0) throw new Error(`--${name} expects a positive number`);
  return value;
}
const runs = option('runs', 3);
const idleSeconds = option('idle', 60);
/** Pause after the screen is ready before idle CPU is counted, so start-up work has ended. */
const settleSeconds = option('settle', 10);
const activityCount = option('activities', 200);
/** Measure with the Battery saver setting on (no decorative animations). */
const reduced = process.argv.includes('--reduced-animations');
/** Leave nothing running, to tell the timer's cost from the screen's. */
const stopped = process.argv.includes('--nothing-running');

const plenta = path.join(binDir, 'plenta');
const probeLib = path.join(binDir, 'libplenta-bench-page-probe.so');
const paintLib = path.join(binDir, 'libplenta-bench-first-paint.so');
const bare = path.join(binDir, 'plenta-bench-bare-window');
for (const file of [plenta, serverBin, probeLib, paintLib, bare]) {
  if (!existsSync(file))
    throw new Error(`missing ${file} (build plenta, plenta-server and the bench targets)`);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.on('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

async function until(what, check, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch {
      // Not yet.
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// The service, with one user, the activities and one running entry.
const dataDir = mkdtempSync(path.join(os.tmpdir(), 'plenta-bench-track-data-'));
const port = await freePort();
const service = spawn(
  serverBin,
  ['--listen', `127.0.0.1:${port}`, '--data-dir', dataDir, '--insecure-fast-password-hashing'],
  { stdio: 'ignore' },
);
const api = `http://127.0.0.1:${port}/api/`;
await until('plenta-server', () => fetch(api).then(() => true));

async function call(token, route, body) {
  const response = await fetch(api + route, {
    method: body === undefined ? 'GET' : 'POST',
    headers: {
      'Content-Type': 'application/json',
      ...(token ? { Authorization: `Bearer ${token}` } : {}),
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`${route}: ${response.status} ${text}`);
  return text ? JSON.parse(text) : null;
}

const password = 'correct horse battery';
const account = await call(null, 'auth/signup/', {
  email: `bench.${Date.now()}@example.org`,
  password,
  password_confirm: password,
});
const token = account.tokens.access;
let first = null;
for (let i = 0; i < activityCount; i++) {
  const created = await call(token, 'activities/', {
    name: `Activity ${String(i + 1).padStart(3, '0')}`,
    icon: null,
    icon_color: null,
    parent_id: null,
    trackable: true,
    assignments: [],
    goal:
      i % 3 === 0
        ? { goalType: 'minimum', periodType: 'daily', targetMinutes: 60, customSchedule: null }
        : null,
  });
  first ??= created;
}
if (!stopped) await call(token, 'time-tracking/start/', { activity_id: first.id });

// One profile for every plenta run, signed in once through WebDriver.
const home = mkdtempSync(path.join(os.tmpdir(), 'plenta-bench-track-home-'));
const profileEnv = {
  ...process.env,
  HOME: home,
  XDG_CONFIG_HOME: path.join(home, 'config'),
  XDG_DATA_HOME: path.join(home, 'data'),
  XDG_CACHE_HOME: path.join(home, 'cache'),
};

async function webdriver(base, method, route, body) {
  const response = await fetch(base + route, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const parsed = JSON.parse((await response.text()) || '{}');
  if (!response.ok) throw new Error(`WebDriver ${route}: ${JSON.stringify(parsed)}`);
  return parsed.value;
}

const TRACK_READY = `(() => {
  const tiles = document.querySelectorAll('.tile-button').length;
  const time = document.querySelector(${stopped ? "'.tile-face'" : "'.tile-face.running .tile-time'"});
  if (tiles < ${activityCount} || !time) return '';
  if (!window.__benchTicks) {
    window.__benchTicks = [];
    new MutationObserver(() => window.__benchTicks.push(Date.now() % 1000))
      .observe(time.closest('.tile-face'), { characterData: true, childList: true, subtree: true });
  }
  return String(performance.timeOrigin + performance.now());
})()`;

/** Signs the profile in through one WebDriver session; false when the screen never came. */
async function signInOnce() {
  const driverPort = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${driverPort}`], {
    env: profileEnv,
    stdio: 'ignore',
  });
  const base = `http://127.0.0.1:${driverPort}`;
  await until('WebKitWebDriver', () => fetch(`${base}/status`).then((r) => r.ok));
  const { sessionId } = await webdriver(base, 'POST', '/session', {
    capabilities: {
      alwaysMatch: { 'webkitgtk:browserOptions': { binary: plenta, args: ['--automation'] } },
    },
  });
  const session = `/session/${sessionId}`;
  await webdriver(base, 'POST', `${session}/url`, { url: 'plenta://localhost/' });
  await webdriver(base, 'POST', `${session}/execute/sync`, {
    script: `const [api, access, refresh, user] = arguments;
      localStorage.setItem('qz_dev_mode', 'true');
      localStorage.setItem('qz_dev_api_url', api);
      localStorage.setItem('access_token', access);
      localStorage.setItem('refresh_token', refresh);
      localStorage.setItem('user_data', JSON.stringify(user));
      localStorage.setItem('reduced-animations', String(arguments[4]));`,
    args: [api, account.tokens.access, account.tokens.refresh, account.user, reduced],
  });
  await webdriver(base, 'POST', `${session}/url`, { url: 'plenta://localhost/track' });
  // The first visit stores the tile layout; later starts find it on the service.
  const where = () =>
    webdriver(base, 'POST', `${session}/execute/sync`, {
      script: `return location.href + ' | ' + (document.querySelector('main')?.outerHTML ?? document.body.innerHTML).slice(0, 400) + ' | ' + performance.getEntriesByType('resource').map((e) => e.name + ':' + Math.round(e.duration)).join(' ')`,
      args: [],
    }).catch((err) => String(err));
  const trackReady = () =>
    until(
      'the first track screen',
      async () =>
        (await webdriver(base, 'POST', `${session}/execute/sync`, {
          script: `return ${TRACK_READY}`,
          args: [],
        })) !== '',
      30_000,
    );
  let ready = true;
  await trackReady().catch(async (err) => {
    console.error(`${err.message}; the window shows: ${await where()}`);
    ready = false;
  });
  await sleep(1000);
  await webdriver(base, 'DELETE', session).catch(() => {});
  driver.kill('SIGTERM');
  await new Promise((resolve) => driver.once('exit', resolve));
  return ready;
}

// Seldom a start never leaves "Loading...": the start-up check waits on the offline database,
// which then never answers. A new start is what a user would do; such starts are counted.
let signedIn = false;
for (let attempt = 1; attempt <= 3 && !signedIn; attempt++) signedIn = await signInOnce();
if (!signedIn) throw new Error('the track screen never appeared in three starts');

function descendants(root) {
  const parents = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      parents.set(Number(name), ppid);
    } catch {
      // Gone meanwhile.
    }
  }
  const found = [root];
  for (let i = 0; i < found.length; i++) {
    for (const [pid, ppid] of parents) if (ppid === found[i]) found.push(pid);
  }
  return found;
}

function pssKb(root) {
  let total = 0;
  for (const pid of descendants(root)) {
    try {
      const match = /^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      total += match ? Number(match[1]) : 0;
    } catch {
      // Gone meanwhile.
    }
  }
  return total;
}

/** CPU seconds (user + system) of a process. */
function cpuSeconds(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

function webProcess(root) {
  return descendants(root).find((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, 'utf8').trim().startsWith('WebKitWebProces');
    } catch {
      return false;
    }
  });
}

/** One cold start with the preload; `ready` reads the time the preload wrote. */
let stalledStarts = 0;
async function start(command, args, env, readyFile) {
  for (let attempt = 1; ; attempt++) {
    rmSync(readyFile, { force: true });
    const started = Date.now();
    const child = spawn(command, args, { env, stdio: 'ignore' });
    try {
      const readyText = await until(
        `${path.basename(command)} to be ready`,
        () => (existsSync(readyFile) ? readFileSync(readyFile, 'utf8').trim() : ''),
        60_000,
      );
      return { child, ms: Number(readyText) - started };
    } catch (err) {
      await stop(child);
      stalledStarts += 1;
      if (attempt === 3) throw err;
    }
  }
}

async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  await Promise.race([exited, sleep(5000).then(() => child.kill('SIGKILL'))]);
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

const results = { plentaReady: [], plentaPss: [], barePaint: [], barePss: [] };
let idle = null;
let floorIdle = null;
for (let run = 1; run <= runs; run++) {
  const scratch = mkdtempSync(path.join(os.tmpdir(), 'plenta-bench-track-run-'));
  const floorEnv = {
    ...process.env,
    HOME: scratch,
    XDG_CONFIG_HOME: path.join(scratch, 'config'),
    XDG_DATA_HOME: path.join(scratch, 'data'),
    XDG_CACHE_HOME: path.join(scratch, 'cache'),
    LD_PRELOAD: paintLib,
    PLENTA_BENCH_PAINT_FILE: path.join(scratch, 'paint'),
  };
  const floor = await start(bare, [uiDist], floorEnv, floorEnv.PLENTA_BENCH_PAINT_FILE);
  await sleep(2000);
  results.barePaint.push(floor.ms);
  results.barePss.push(pssKb(floor.child.pid));
  if (run === runs) {
    const web = webProcess(floor.child.pid);
    await sleep(settleSeconds * 1000);
    if (web) {
      const before = cpuSeconds(web);
      await sleep(idleSeconds * 1000);
      floorIdle = (100 * (cpuSeconds(web) - before)) / idleSeconds;
    }
  }
  await stop(floor.child);

  const reportFile = path.join(scratch, 'report');
  const env = {
    ...profileEnv,
    LD_PRELOAD: probeLib,
    PLENTA_BENCH_PROBE: TRACK_READY,
    PLENTA_BENCH_READY_FILE: path.join(scratch, 'ready'),
    PLENTA_BENCH_REPORT: 'JSON.stringify(window.__benchTicks || [])',
    PLENTA_BENCH_REPORT_FILE: reportFile,
  };
  const app = await start(plenta, [], env, env.PLENTA_BENCH_READY_FILE);
  await sleep(2000);
  results.plentaReady.push(app.ms);
  results.plentaPss.push(pssKb(app.child.pid));
  if (run === runs) {
    const web = webProcess(app.child.pid);
    await sleep(settleSeconds * 1000);
    if (web) {
      const before = cpuSeconds(web);
      await sleep(idleSeconds * 1000);
      const used = cpuSeconds(web) - before;
      idle = { percent: (100 * used) / idleSeconds };
    }
    await sleep(1500);
    try {
      idle = { ...idle, ticks: JSON.parse(readFileSync(reportFile, 'utf8')) };
    } catch {
      // No report: left out below.
    }
  }
  await stop(app.child);
  rmSync(scratch, { recursive: true, force: true });
  console.log(
    `run ${run}: plenta track screen ${results.plentaReady.at(-1)} ms, ${results.plentaPss.at(-1)} kB; ` +
      `bare first paint ${results.barePaint.at(-1)} ms, ${results.barePss.at(-1)} kB`,
  );
}

const ready = median(results.plentaReady);
const paint = median(results.barePaint);
const pss = median(results.plentaPss);
const floorPss = median(results.barePss);
console.log(
  `track screen, ${activityCount} activities, one running, median of ${runs} cold starts:`,
);
console.log(
  `  start to interactive track screen  ${ready.toFixed(0)} ms   bare first paint ${paint.toFixed(0)} ms   ratio ${(ready / paint).toFixed(2)} (target 1.30)`,
);
console.log(
  `  PSS of process tree                ${(pss / 1024).toFixed(1)} MB   bare window ${(floorPss / 1024).toFixed(1)} MB   ratio ${(pss / floorPss).toFixed(2)} (target 1.15)`,
);
if (idle?.percent !== undefined) {
  console.log(
    `  web process CPU, ${idleSeconds} s idle${stopped ? '' : ', timer running'}  ${idle.percent.toFixed(2)} % of one core` +
      `   bare window ${floorIdle === null ? '?' : floorIdle.toFixed(2)} % (target 0.5 %)`,
  );
}
if (stalledStarts > 0)
  console.log(`  starts that never showed the screen, retried: ${stalledStarts}`);
if (idle?.ticks?.length) {
  // Milliseconds past the whole second when the running tile's figure had been updated:
  // the clock's timer delay plus the render, an upper bound of one tick's update.
  console.log(
    `  tick to updated figure             median ${median(idle.ticks)} ms   p95 ${percentile(idle.ticks, 95)} ms over ${idle.ticks.length} ticks (target 2 ms)`,
  );
}

service.kill('SIGTERM');
rmSync(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
rmSync(dataDir, { recursive: true, force: true });
