// The page in headless Chromium against `veskari --no-window`.
//   node --test tests/page/real/page.test.mjs   (VESKARI_BIN picks the executable; default build/host/veskari)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';

import { refusedCall } from '../support/harness.mjs';
import { watchAnswers } from '../support/schema.mjs';
import { requireWeb, root } from '../support/source.mjs';

const { chromium } = requireWeb('playwright-core');

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'veskari-e2e-'));
const shots = path.join(root, 'build', 'screenshots');
let server;
let serverEnv;
let launchUrl;
let origin;
let context;
let page;
const problems = [];

before(async () => {
  const config = path.join(scratch, 'config');
  fs.mkdirSync(path.join(config, 'veskari'), { recursive: true });
  fs.writeFileSync(
    path.join(config, 'veskari', 'state.json'),
    JSON.stringify({ lastTidy: '0001-01-01T00:00:00Z', reminderDays: 21, welcomed: true }),
  );
  const bin = process.env.VESKARI_BIN ?? path.join(root, 'build', 'host', 'veskari');
  serverEnv = { ...process.env, XDG_CONFIG_HOME: config, VESKARI_OIDC_CLIENT_ID: '', CORVANE_OIDC_CLIENT_ID: '' };
  server = spawn(bin, ['--no-window'], {
    env: serverEnv,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  launchUrl = await new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: server.stdout });
    lines.once('line', resolve);
    server.once('exit', (code) => reject(new Error(`veskari ended with ${code} before printing its URL`)));
  });
  origin = new URL(launchUrl).origin;

  context = await chromium.launchPersistentContext(path.join(scratch, 'profile'), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
    ],
    viewport: { width: 1100, height: 720 },
  });
  page = context.pages()[0] ?? (await context.newPage());
  page.on('console', (m) => m.type() === 'error' && !refusedCall(m) && problems.push(m.text()));
  page.on('pageerror', (e) => problems.push(String(e)));
  watchAnswers(page, problems);
  await page.goto(launchUrl);
});

after(async () => {
  await context?.close();
  server?.kill('SIGTERM');
  fs.rmSync(scratch, { recursive: true, force: true });
});

test('the launch URL leaves the token out of the address bar', async () => {
  assert.equal(page.url(), origin + '/');
  assert.equal(await page.title(), 'Veskari');
  const cookies = await context.cookies(origin);
  assert.equal(cookies.length, 1);
  assert.equal(cookies[0].httpOnly, true);
  assert.equal(cookies[0].sameSite, 'Strict');
  assert.equal(await page.evaluate(() => document.cookie), '');
});

test('the Overview shows this machine: host name, processor and drives', async () => {
  const bin = process.env.VESKARI_BIN ?? path.join(root, 'build', 'host', 'veskari');
  const fromCli = JSON.parse(execFileSync(bin, ['call', 'GetOverview'], { env: serverEnv, encoding: 'utf8' }));
  const cpuModel = (fs.readFileSync('/proc/cpuinfo', 'utf8').match(/^model name\s*:\s*(.*)$/m)?.[1] ?? '').trim();

  const main = page.locator('#main');
  await main.getByRole('heading', { name: 'Overview' }).waitFor({ timeout: 10000 });
  await main.locator('.ov-host').getByText(os.hostname()).waitFor({ timeout: 15000 });
  const text = await main.innerText();
  if (cpuModel) assert.ok(text.includes(cpuModel), `the processor "${cpuModel}" is on the page`);
  const disks = fromCli.system.disks ?? [];
  if (disks.length === 0) assert.match(text, /No drives found\./);
  for (const d of disks) assert.ok(text.includes(d.mount), `drive ${d.mount} is on the page`);
  assert.deepEqual(await page.locator('#views button').allInnerTexts(), [
    'Overview', 'Processes', 'Cleanup', 'Storage', 'Duplicates', 'Startup',
    'Apps', 'Move apps', 'Old versions', 'Drivers', 'Settings',
  ]);
  assert.equal(await page.locator('#views button[aria-current="page"]').innerText(), 'Overview');
  assert.equal(await page.locator('#user-status').innerText(), '', 'no sign-in configured, so no user chip');

  await page.evaluate(() => document.fonts.ready);
  const fonts = await page.evaluate(() => [
    document.fonts.check('16px "Atkinson Hyperlegible Next"'),
    document.fonts.check('bold 16px "Bricolage Grotesque"'),
  ]);
  assert.deepEqual(fonts, [true, true]);
  fs.mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: path.join(shots, 'e2e-overview.png') });
  assert.deepEqual(problems, [], 'nothing in the console and nothing blocked by the content policy');
});

test('the service object calls operations and rejects with their message', async () => {
  const got = await page.evaluate(async () => {
    const { app } = window.veskari;
    const prefs = await app.GetPrefs();
    const nothing = await app.SetReminderDays(30);
    let refused = '';
    try {
      await app.SetReminderDays(999);
    } catch (e) {
      refused = e.message;
    }
    let unknown = '';
    try {
      await app.Frobnicate();
    } catch (e) {
      unknown = e.message;
    }
    return { prefs, nothing, refused, unknown, after: await app.GetPrefs() };
  });
  assert.equal(got.prefs.reminderDays, 21);
  assert.equal(got.nothing, undefined);
  assert.equal(got.refused, 'reminder must be between 0 and 365 days');
  assert.equal(got.unknown, 'unknown operation "Frobnicate"');
  assert.equal(got.after.reminderDays, 30);
});

test('a request to the API without the cookie is refused', async () => {
  const fromNode = await fetch(origin + '/api/GetPrefs', { method: 'POST', body: '[]' });
  assert.equal(fromNode.status, 403);
  const fromPage = await page.evaluate(() =>
    fetch('/api/GetPrefs', { method: 'POST', body: '[]', credentials: 'omit' }).then((r) => r.status),
  );
  assert.equal(fromPage, 403);
  const events = await fetch(origin + '/api/events');
  assert.equal(events.status, 403);
});

test('the skip link is the first stop for the keyboard', async () => {
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Skip to content');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'main');
});
