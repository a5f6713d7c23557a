// Live timers on one page in headless Chromium: how much CPU the page uses and
// how often the shared clock wakes, over a fixed wall-clock time.
//   node bench/clock/run.mjs [--duration SECONDS] [--timers N]
import { readFile } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));
const outDir = path.resolve(here, '../../build/bench-clock');

function option(name, fallback) {
  const index = process.argv.indexOf(`--${name}`);
  const value = index >= 0 ? Number(process.argv[index + 1]) : fallback;
  if (!Number.isFinite(value) || value <= 0) throw new Error(`--${name} expects a positive number`);
  return value;
}

const durationSeconds = option('duration', 60);
const timers = option('timers', 200);

await build({
  configFile: false,
  root: path.join(here, 'page'),
  base: '/',
  logLevel: 'warn',
  esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
  build: { outDir, emptyOutDir: true, target: 'es2022' },
});

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
const server = http.createServer(async (request, response) => {
  const name = new URL(request.url, 'http://localhost').pathname;
  const file = path.join(outDir, name === '/' ? 'index.html' : path.normalize(name));
  if (!file.startsWith(outDir)) return response.writeHead(403).end();
  try {
    const body = await readFile(file);
    response.writeHead(200, {
      'Content-Type': types[path.extname(file)] ?? 'application/octet-stream',
    });
    response.end(body);
  } catch {
    response.writeHead(404).end();
  }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const { port } = server.address();

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
  ],
});
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${port}/?timers=${timers}`);
  await page.waitForFunction((n) => document.querySelectorAll('li').length === n, timers);

  const pageSession = await page.context().newCDPSession(page);
  await pageSession.send('Performance.enable');
  const browserSession = await browser.newBrowserCDPSession();
  const metric = async (name) =>
    (await pageSession.send('Performance.getMetrics')).metrics.find((m) => m.name === name)
      ?.value ?? 0;
  const rendererCpu = async () => {
    const { processInfo } = await browserSession.send('SystemInfo.getProcessInfo');
    return processInfo.filter((p) => p.type === 'renderer').reduce((sum, p) => sum + p.cpuTime, 0);
  };

  const before = {
    wakeUps: await page.evaluate(() => window.clockWakeUps()),
    task: await metric('TaskDuration'),
    script: await metric('ScriptDuration'),
    cpu: await rendererCpu(),
  };
  await new Promise((resolve) => setTimeout(resolve, durationSeconds * 1000));
  const after = {
    wakeUps: await page.evaluate(() => window.clockWakeUps()),
    task: await metric('TaskDuration'),
    script: await metric('ScriptDuration'),
    cpu: await rendererCpu(),
  };

  const wakeUps = after.wakeUps - before.wakeUps;
  const cpu = after.cpu - before.cpu;
  console.log(`timers: ${timers}, duration: ${durationSeconds} s`);
  console.log(`clock wake-ups: ${wakeUps} (${(wakeUps / durationSeconds).toFixed(2)} per second)`);
  console.log(
    `renderer CPU time: ${(cpu * 1000).toFixed(0)} ms (${((cpu / durationSeconds) * 100).toFixed(2)} % of one core)`,
  );
  console.log(
    `page main-thread tasks: ${((after.task - before.task) * 1000).toFixed(0)} ms, of which script ${((after.script - before.script) * 1000).toFixed(0)} ms`,
  );
} finally {
  await browser.close();
  server.close();
}
