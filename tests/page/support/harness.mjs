// Browser tests of the page without the program: the page is built into a
// temporary folder, served to headless Chromium through Playwright's request
// routing, and every /api/<Operation> call is answered from a fixture table.
//
//   import { test, after } from 'node:test';
//   import { openPage, fail, pending, machine, closeBrowser } from '../support/harness.mjs';
//   after(closeBrowser);
//   test('...', async () => {
//     const h = await openPage({ fixtures: { ...machine, GetOverview: fail('sign in required') }, clock: true });
//     try {
//       await h.page.getByRole('heading', { name: 'Overview' }).waitFor();
//       assert.deepEqual(h.calls('StartDriverScan'), [[false]]);
//       await h.tick(4000);                 // with clock: runs the page's timers for 4 s
//       await h.waitCalls('GetOverview', 2);   // answers arrive in real time
//       assert.deepEqual(await h.axe(), []);   // serious and critical violations
//       await h.shot('overview-dashboard');    // build/screenshots/overview-dashboard.png
//       assert.deepEqual(h.errors, []);        // console errors and uncaught exceptions
//     } finally { await h.close(); }
//   });
//
// A fixture is a value (answered as JSON), `fail(message)` (the call is
// rejected with that message, as the program does), or a function of
// (args, h) returning either, or a promise of either. `pending()` gives a
// fixture that answers only when its `resolve`/`reject` is called. An
// operation with no fixture is refused as the program refuses an unknown one.
// `h.set(name, fixture)` replaces a fixture while the page runs; `h.emit(name,
// payload)` sends a back-end event to the page's event stream.
//
// Every answer and event payload must be one the program could send, and
// every call one it would take, by the schemas in schema/: a value fixture
// that is not throws from openPage; one that a function, `h.set` or `h.emit`
// gives, and a call with the wrong arguments, fail `h.close()`. Each message
// names the operation and the path in the answer or the arguments.
//
// Only one file:  node --test tests/page/views/overview.test.mjs
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { answerProblems, argumentProblems, eventProblems } from './schema.mjs';
import { requireWeb, root } from './source.mjs';

const { chromium } = requireWeb('playwright-core');

// The content policy the program sends with its page, so that a test fails
// where the real window would refuse something.
const kCsp =
  "default-src 'none'; script-src 'self'; style-src 'self'; font-src 'self'; img-src 'self' data:; " +
  "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
const kOrigin = 'http://127.0.0.1:8765';
const kTypes = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2' };
export const kChromiumArgs = [
  '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
];

// Chromium logs every non-2xx answer; a refused operation is an answer the page
// handles (the bridge sends failures with status 500), not a fault of the page.
export function refusedCall(message) {
  return message.text().startsWith('Failed to load resource') && /\/api\//.test(message.location()?.url ?? '');
}

const kFail = Symbol('fail');
export function fail(message) {
  return { [kFail]: message };
}

export function pending() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = (message) => res(fail(message));
  });
  const fixture = () => promise;
  fixture.resolve = resolve;
  fixture.reject = reject;
  return fixture;
}

let built;
function builtPage() {
  if (!built) {
    const out = fs.mkdtempSync(path.join(os.tmpdir(), 'veskari-page-'));
    const run = spawnSync(process.execPath, [path.join(root, 'web', 'build.mjs'), '--no-check', out], { stdio: 'inherit' });
    if (run.status !== 0) throw new Error('building the page failed');
    process.on('exit', () => fs.rmSync(out, { recursive: true, force: true }));
    built = out;
  }
  return built;
}

let browser;
async function theBrowser() {
  browser ??= await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: kChromiumArgs });
  return browser;
}

export async function closeBrowser() {
  await browser?.close();
  browser = undefined;
}

// A healthy machine: every operation the frame and the Overview call.
export const machine = {
  AuthStatus: { configured: false, user: null, configPath: 'C:\\Users\\ana\\AppData\\Roaming\\veskari\\auth.json' },
  IsAdmin: true,
  OtherAccount: '',
  GetPrefs: { welcomed: true, reminderDays: 14, daysSinceTidy: 3 },
  MarkWelcomed: null,
  SetReminderDays: null,
  Login: { subject: '1', name: 'Ana Lind', email: 'ana@example.org', picture: '' },
  CancelLogin: null,
  Logout: null,
  GetOverview: {
    system: {
      hostname: 'ANA-LAPTOP',
      os: 'Microsoft Windows 11 Pro 10.0.22631.4169 Build 22631.4169',
      uptimeSeconds: 2 * 86400 + 3 * 3600 + 120,
      cpu: { model: 'AMD Ryzen 7 5800U with Radeon Graphics', cores: 8, threads: 16, usagePercent: 23.4 },
      memory: { total: 16 * 1024 ** 3, used: 7.5 * 1024 ** 3, available: 8.5 * 1024 ** 3, usedPercent: 47 },
      disks: [
        { mount: 'C:', fsType: 'NTFS', total: 476 * 1024 ** 3, free: 112 * 1024 ** 3, usedPercent: 76.47 },
        { mount: 'D:', fsType: 'NTFS', total: 931 * 1024 ** 3, free: 700 * 1024 ** 3, usedPercent: 24.81 },
      ],
      warnings: null,
    },
    hints: null,
  },
  GetHealth: { score: 94, label: 'Healthy', issues: [
    { level: 'info', title: 'C: is getting full', detail: 'Less than 20% is free. See what is using the space.', view: 'storage', action: 'See what uses space' },
  ] },
  StartDriverScan: { updates: null, checkedAt: 0, checking: true },
  DriverScanState: { updates: null, checkedAt: 1767261600000, checking: false },
  ListProcesses: [
    { pid: 4, name: 'System', cpuPercent: 0.4, memoryRss: 155648, protected: true, relatedTo: 'Windows kernel and drivers', vendor: '', path: '' },
    { pid: 1320, name: 'msedge.exe', cpuPercent: 3.2, memoryRss: 412 * 1024 ** 2, protected: false, relatedTo: 'Microsoft Edge browser', vendor: 'Microsoft Corporation', path: 'C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe' },
    { pid: 2210, name: 'Code.exe', cpuPercent: 1.1, memoryRss: 380 * 1024 ** 2, protected: false, relatedTo: 'Visual Studio Code', vendor: 'Microsoft Corporation', path: 'C:\\Users\\ana\\AppData\\Local\\Programs\\Microsoft VS Code\\Code.exe' },
    { pid: 3120, name: 'explorer.exe', cpuPercent: 0.8, memoryRss: 160 * 1024 ** 2, protected: true, relatedTo: 'Windows desktop, taskbar and File Explorer', vendor: 'Microsoft Corporation', path: 'C:\\Windows\\explorer.exe' },
  ],
  KillProcess: null,
};

// `init` is a function run in the page before its own script (page.addInitScript).
// `timezoneId` sets the zone the page's dates are written in (the machine's by default).
export async function openPage({ fixtures = machine, clock = false, viewport = { width: 1100, height: 720 }, reducedMotion = 'no-preference', colorScheme = 'light', timezoneId, init } = {}) {
  const wrong = Object.entries(fixtures).flatMap(([name, value]) => (typeof value === 'function' ? [] : fixtureProblems(name, value)));
  if (wrong.length) throw new Error(`fixtures the program could not answer:\n  ${wrong.join('\n  ')}`);
  const dir = builtPage();
  const b = await theBrowser();
  const context = await b.newContext({ viewport, reducedMotion, colorScheme, timezoneId });
  const page = await context.newPage();
  const table = { ...fixtures };
  const log = [];
  const errors = [];
  const queued = [];
  const schemaErrors = [];
  page.on('console', (m) => m.type() === 'error' && !refusedCall(m) && errors.push(m.text()));
  page.on('pageerror', (e) => errors.push(String(e)));

  const h = {
    page,
    context,
    errors,
    log,
    // The argument lists of every call of `name`, in order.
    calls: (name) => log.filter((c) => c.name === name).map((c) => c.args),
    set: (name, fixture) => {
      table[name] = fixture;
    },
    emit: (name, payload) => {
      schemaErrors.push(...eventProblems(name, payload));
      queued.push({ name, payload });
    },
    tick: (ms) => page.clock.runFor(ms),
    // Waits (real time) until `name` has been called at least `count` times.
    waitCalls: async (name, count = 1, timeout = 5000) => {
      const end = Date.now() + timeout;
      while (h.calls(name).length < count) {
        if (Date.now() > end) throw new Error(`${name} called ${h.calls(name).length} times, waited for ${count}`);
        await new Promise((r) => setTimeout(r, 20));
      }
    },
    axe: (include) => runAxe(page, include, clock),
    shot: (name) => shot(page, name),
    close: async () => {
      await context.close();
      if (schemaErrors.length) throw new Error(`answers and calls unlike the schemas in schema/:\n  ${[...new Set(schemaErrors)].join('\n  ')}`);
    },
  };

  await page.route(`${kOrigin}/**`, async (route) => {
    const url = new URL(route.request().url());
    if (url.pathname === '/api/events') {
      const body = ['retry: 250', ...queued.splice(0).map((e) => `event: ${e.name}\ndata: ${JSON.stringify(e.payload)}\n`)].join('\n') + '\n\n';
      return route.fulfill({ status: 200, headers: { 'Content-Type': 'text/event-stream' }, body });
    }
    if (url.pathname.startsWith('/api/')) {
      const name = decodeURIComponent(url.pathname.slice(5));
      const args = JSON.parse(route.request().postData() || '[]');
      log.push({ name, args });
      schemaErrors.push(...argumentProblems(name, args));
      if (!(name in table)) return answer(route, fail(`unknown operation "${name}"`));
      let value = table[name];
      if (typeof value === 'function') value = await value(args, h);
      schemaErrors.push(...fixtureProblems(name, value));
      return answer(route, value);
    }
    const file = path.join(dir, url.pathname === '/' ? 'index.html' : path.normalize(url.pathname));
    if (!file.startsWith(dir) || !fs.existsSync(file)) return route.fulfill({ status: 404, body: 'not found' });
    return route.fulfill({
      status: 200,
      headers: { 'Content-Type': kTypes[path.extname(file)] ?? 'application/octet-stream', 'Content-Security-Policy': kCsp },
      body: fs.readFileSync(file),
    });
  });

  if (init) await page.addInitScript(init);
  if (clock) {
    const start = clock === true ? new Date('2026-03-02T09:00:00Z') : clock;
    await page.clock.install({ time: start });
    await page.clock.pauseAt(new Date(start.getTime() + 1000));
  }
  await page.goto(`${kOrigin}/`);
  return h;
}

// A refusal has no answer to check.
function fixtureProblems(name, value) {
  return value && typeof value === 'object' && kFail in value ? [] : answerProblems(name, value ?? null);
}

async function answer(route, value) {
  try {
    if (value && typeof value === 'object' && kFail in value) {
      return await route.fulfill({ status: 500, contentType: 'application/json', body: JSON.stringify({ error: value[kFail] }) });
    }
    return await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(value ?? null) });
  } catch {
    // the page went away while the answer was pending
  }
}

const axeSource = fs.readFileSync(requireWeb.resolve('axe-core/axe.min.js'), 'utf8');

// The serious and critical accessibility violations on the page (or inside
// `include`, a CSS selector), each as "rule: target …".
// axe waits on timers, so under a fake clock the clock is moved on in small
// steps until it is done.
async function runAxe(page, include, clock) {
  await page.evaluate(axeSource);
  let done = false;
  const run = page.evaluate(async (inc) => {
    const result = await window.axe.run(inc ? { include: [inc] } : document, { resultTypes: ['violations'] });
    return result.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  }, include ?? null).finally(() => {
    done = true;
  });
  if (clock) {
    while (!done) await Promise.race([run.catch(() => {}), page.clock.runFor(20)]);
  }
  return run;
}

export const screenshots = path.join(root, 'build', 'screenshots');

async function shot(page, name) {
  fs.mkdirSync(screenshots, { recursive: true });
  const file = path.join(screenshots, `${name}.png`);
  await page.screenshot({ path: file });
  return file;
}
