// Measures the page against `veskari --no-window`; see bench/page/run.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const require = createRequire(path.join(root, 'web', 'package.json'));
const { chromium } = require('playwright-core');
const tracing = process.argv[2] === 'trace';
const runs = tracing ? 1 : Number(process.argv[2] ?? 9);
const seconds = Number(process.argv[3] ?? 60);
const bin = process.env.VESKARI_BIN ?? path.join(root, 'build', 'host', 'veskari');
const kArgs = ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'];

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ms = (x) => `${x.toFixed(0)} ms`;

async function startProgram() {
  const config = fs.mkdtempSync(path.join(os.tmpdir(), 'veskari-bench-'));
  fs.mkdirSync(path.join(config, 'veskari'));
  fs.writeFileSync(path.join(config, 'veskari', 'state.json'), JSON.stringify({ lastTidy: '0001-01-01T00:00:00Z', reminderDays: 14, welcomed: true }));
  const child = spawn(bin, ['--no-window'], {
    env: { ...process.env, XDG_CONFIG_HOME: config, VESKARI_OIDC_CLIENT_ID: '', CORVANE_OIDC_CLIENT_ID: '' },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const url = await new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).once('line', resolve);
    child.once('exit', (code) => reject(new Error(`veskari ended with ${code}`)));
  });
  return {
    child,
    url,
    stop() {
      child.kill('SIGTERM');
      fs.rmSync(config, { recursive: true, force: true });
    },
  };
}

// CPU seconds (user + system) and resident kilobytes of a process.
function usage(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  const ticks = Number(fields[11]) + Number(fields[12]);
  const rss = Number(fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmRSS:\s+(\d+)/m)[1]);
  return { cpu: ticks / 100, rss };
}

async function watch(pid, secs) {
  const start = usage(pid);
  const began = Date.now();
  let peak = start.rss;
  let sum = 0;
  let n = 0;
  while (Date.now() - began < secs * 1000) {
    await new Promise((r) => setTimeout(r, 1000));
    const u = usage(pid);
    peak = Math.max(peak, u.rss);
    sum += u.rss;
    n++;
  }
  const end = usage(pid);
  const wall = (Date.now() - began) / 1000;
  return { core: ((end.cpu - start.cpu) / wall) * 100, meanRss: sum / Math.max(1, n), peakRss: peak };
}

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: kArgs });

// One launch as a timeline: the redirect that sets the cookie, every request
// with when it left and when its answer was in, the paints and the marks.
async function trace() {
  const program = await startProgram();
  const context = await browser.newContext({ viewport: { width: 1100, height: 720 } });
  const page = await context.newPage();
  await page.addInitScript(() => {
    const marks = (window.__marks = {});
    const painted = (key) => requestAnimationFrame(() => (marks[key] = performance.now()));
    new MutationObserver(() => {
      if (!marks.frame && document.querySelector('#views button')) painted('frame');
      if (!marks.figures && document.querySelector('#main .ov-cards')) painted('figures');
      if (!marks.health && document.querySelector('#main .ov-score')) painted('health');
    }).observe(document, { childList: true, subtree: true });
  });
  await page.goto(program.url);
  await page.locator('#main .ov-score').waitFor({ timeout: 20000 });
  await page.waitForTimeout(300);
  const events = await page.evaluate(() => {
    const out = [];
    const [nav] = performance.getEntriesByType('navigation');
    const at = (t, what) => t > 0 && out.push([t, what]);
    at(nav.redirectEnd, `redirect answered (${nav.redirectCount} redirect, the cookie set)`);
    at(nav.requestStart, 'page requested');
    at(nav.responseEnd, `page in (${nav.transferSize} B)`);
    at(nav.domInteractive, 'document parsed');
    at(nav.domContentLoadedEventEnd, 'DOMContentLoaded done (module scripts run)');
    for (const e of performance.getEntriesByType('resource')) {
      const name = new URL(e.name).pathname;
      at(e.startTime, `  ${name} asked (${e.initiatorType})`);
      at(e.responseEnd, `  ${name} in, after ${(e.responseEnd - e.startTime).toFixed(0)} ms`);
    }
    for (const e of performance.getEntriesByType('paint')) at(e.startTime, e.name);
    for (const [k, t] of Object.entries(window.__marks)) at(t, `${k} painted`);
    return out.sort((a, b) => a[0] - b[0]);
  });
  for (const [t, what] of events) console.log(`${t.toFixed(1).padStart(8)} ms  ${what}`);
  await context.close();
  program.stop();
}
if (tracing) {
  await trace();
  await browser.close();
  process.exit(0);
}

// 1. First render, as a breakdown: when the frame, the first figures and the
// health score were painted after navigation, the layout shift after the first
// figures, and beside them the bare latency of the calls they wait for, asked
// again from the same page once it is drawn.
const first = { frame: [], figures: [], health: [], shift: [], overviewCall: [], healthCall: [] };
for (let i = 0; i < runs; i++) {
  const program = await startProgram();
  const context = await browser.newContext({ viewport: { width: 1100, height: 720 } });
  const page = await context.newPage();
  await page.addInitScript(() => {
    const marks = (window.__marks = { shifts: [] });
    // Painted: the frame after the one in which the element appeared.
    const painted = (key) => requestAnimationFrame(() => (marks[key] = performance.now()));
    new MutationObserver(() => {
      if (!marks.seenFrame && document.querySelector('#views button')) painted((marks.seenFrame = 'frame'));
      if (!marks.seenFigures && document.querySelector('#main .ov-cards')) painted((marks.seenFigures = 'figures'));
      if (!marks.seenHealth && document.querySelector('#main .ov-score')) painted((marks.seenHealth = 'health'));
    }).observe(document, { childList: true, subtree: true });
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) if (!e.hadRecentInput) marks.shifts.push([e.startTime, e.value]);
    }).observe({ type: 'layout-shift', buffered: true });
  });
  await page.goto(program.url);
  await page.locator('#main .ov-score').waitFor({ timeout: 20000 });
  await page.waitForTimeout(300);
  const got = await page.evaluate(async () => {
    const m = window.__marks;
    const bare = async (op) => {
      const times = [];
      for (let k = 0; k < 3; k++) {
        const t0 = performance.now();
        await fetch(`/api/${op}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '[]' });
        times.push(performance.now() - t0);
      }
      return times.sort((a, b) => a - b)[1];
    };
    const shift = m.shifts.filter(([at]) => at >= m.figures).reduce((sum, [, v]) => sum + v, 0);
    return { frame: m.frame, figures: m.figures, health: m.health, shift, overviewCall: await bare('GetOverview'), healthCall: await bare('GetHealth') };
  });
  for (const k of Object.keys(first)) first[k].push(got[k]);
  await context.close();
  program.stop();
}

// 1b. A tree answer drawn: the Storage view given the largest answer AnalyzeTree
// can give (61 children a folder, three levels: about 230,000 nodes), from
// the answer's arrival to the treemap painted.
function bigTree(depth) {
  const node = (name, level) => {
    const n = { name, size: 0, files: 0, isDir: level < 3 || name.startsWith('d') };
    if (level < depth) {
      n.children = Array.from({ length: 60 }, (_, i) => node(`${i % 2 ? 'd' : 'f'}${i}.${['mp4', 'zip', 'jpg', 'txt'][i % 4]}`, level + 1));
      n.children.push({ name: '', size: 1e6, files: 1000, isDir: false, other: true });
      n.size = n.children.reduce((a, c) => a + c.size, 0);
      n.files = n.children.reduce((a, c) => a + c.files, 0);
    } else {
      n.size = 1e6 + Math.floor(Math.random() * 1e9);
      n.files = 1;
    }
    return n;
  };
  const tree = node('big', 0);
  const types = ['.mp4', '.zip', '.jpg', '.txt'].map((ext, i) => ({ ext, bytes: tree.size / 4, files: 1000 * (i + 1) }));
  return JSON.stringify({ path: '/big', total: tree.size, partial: false, skipped: 0, tree, types, oldBytes: 0 });
}
const treeAnswer = bigTree(3);
const drawn = [];
for (let i = 0; i < Math.min(runs, 5); i++) {
  const program = await startProgram();
  const context = await browser.newContext({ viewport: { width: 1100, height: 720 } });
  const page = await context.newPage();
  await page.route('**/api/AnalyzeTree', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: treeAnswer }));
  // The drive's own walks are not what is measured here.
  await page.route('**/api/AnalyzeFolder', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: '{"path":"/big","total":0,"entries":null,"partial":false,"skipped":0}' }));
  await page.route('**/api/GetStorageSuggestions', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: 'null' }));
  await page.goto(program.url);
  await page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Storage' }).click();
  await page.locator('[data-drive] option').first().waitFor({ state: 'attached' });
  await page.evaluate(() => {
    window.__tree = {};
    new MutationObserver(() => {
      if (!window.__tree.cells && document.querySelector('.sg-tm-cell')) {
        window.__tree.cells = true;
        requestAnimationFrame(() => (window.__tree.painted = performance.now()));
      }
    }).observe(document, { childList: true, subtree: true });
  });
  await page.getByRole('button', { name: 'Analyse' }).click();
  await page.waitForFunction(() => window.__tree.painted, null, { timeout: 60000 });
  drawn.push(await page.evaluate(() => {
    const entry = performance.getEntriesByType('resource').find((e) => e.name.endsWith('/api/AnalyzeTree'));
    return window.__tree.painted - entry.responseEnd;
  }));
  await context.close();
  program.stop();
}

// 2. The program over time: idle with no page, then with the Overview open.
const idle = await startProgram();
await new Promise((r) => setTimeout(r, 500));
const idleUse = await watch(idle.child.pid, seconds);
idle.stop();
const busy = await startProgram();
const context = await browser.newContext({ viewport: { width: 1100, height: 720 } });
const page = await context.newPage();
await page.goto(busy.url);
await page.locator('#main .ov-cards').waitFor({ timeout: 20000 });
const polling = await watch(busy.child.pid, seconds);
await context.close();
busy.stop();
await browser.close();

// 3. Assets.
const web = path.join(root, 'build', 'host', 'web');
const files = [];
const walk = (dir) => {
  for (const name of fs.readdirSync(dir)) {
    const full = path.join(dir, name);
    if (fs.statSync(full).isDirectory()) walk(full);
    else files.push([path.relative(web, full), fs.statSync(full).size]);
  }
};
walk(web);
const total = files.reduce((a, [, n]) => a + n, 0);

console.log(`page: ${runs} runs, medians after the launch URL is opened (per run: ${first.figures.map((f) => ms(f)).join(', ')})`);
const fig = median(first.figures), hl = median(first.health), oc = median(first.overviewCall), hc = median(first.healthCall);
const verdict = (ok) => (ok ? 'holds' : 'does not hold');
console.log(`  frame painted        ${ms(median(first.frame))}   (goal <= 150 ms: ${verdict(median(first.frame) <= 150)})`);
console.log(`  first figures        ${ms(fig)}   (goal <= bare GetOverview + 100 ms = ${ms(oc + 100)}: ${verdict(fig <= oc + 100)})`);
console.log(`  health score         ${ms(hl)}   (goal <= bare GetHealth + 100 ms = ${ms(hc + 100)}: ${verdict(hl <= hc + 100)})`);
console.log(`  bare GetOverview     ${ms(oc)}   (its 300 ms processor sample included)`);
console.log(`  bare GetHealth       ${ms(hc)}`);
console.log(`  layout shift after the first figures ${median(first.shift).toFixed(3)}   (goal 0.0: ${verdict(median(first.shift) === 0)})`);
console.log(`program over ${seconds} s            CPU of one core   mean RSS    peak RSS`);
const row = (label, u) => console.log(`  ${label.padEnd(26)} ${u.core.toFixed(2).padStart(6)} %      ${(u.meanRss / 1024).toFixed(1).padStart(6)} MB   ${(u.peakRss / 1024).toFixed(1).padStart(6)} MB`);
row('no page open (baseline)', idleUse);
row('Overview open, polling', polling);
console.log(`  target while polling: < 1 % of one core`);
console.log(`assets: ${(total / 1024).toFixed(1)} KB in ${files.length} files (target < 400 KB)`);
for (const [name, size] of files.sort()) console.log(`  ${name.padEnd(58)} ${(size / 1024).toFixed(1).padStart(7)} KB`);
// The lines bench/all gathers into its table.
const goal = (name, value, limit, unit = '', strict = false) =>
  console.log(`goal: page: ${name} | ${value}${unit} | ${strict ? '<' : '<='} ${limit}${unit} | ${verdict(strict ? value < limit : value <= limit)}`);
goal('frame painted', Math.round(median(first.frame)), 150, ' ms');
goal('first figures - bare GetOverview', Math.round(fig - oc), 100, ' ms');
goal('health score - bare GetHealth', Math.round(hl - hc), 100, ' ms');
goal('layout shift after the first figures', Number(median(first.shift).toFixed(3)), 0);
goal('CPU while polling', Number(polling.core.toFixed(2)), 1, ' %', true);
goal('assets', Math.round(total / 1024), 400, ' KB', true);
goal(`tree answer of ${(treeAnswer.length / 1e6).toFixed(1)} MB drawn`, Math.round(median(drawn)), 100, ' ms');
