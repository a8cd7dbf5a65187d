// Processes and Cleanup in headless Chromium against `veskari --no-window`:
// the page ends a process this test started, and cleans a temp folder that the
// test prepared and points the program at.
//   node --test tests/page/real/act.test.mjs   (VESKARI_BIN picks the executable; default build/host/veskari)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { watchAnswers } from '../support/schema.mjs';
import { requireWeb, root } from '../support/source.mjs';

const { chromium } = requireWeb('playwright-core');
const axeSource = fs.readFileSync(requireWeb.resolve('axe-core/axe.min.js'), 'utf8');

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'veskari-act-'));
const temp = path.join(scratch, 'temp');
const shots = path.join(root, 'build', 'screenshots');
const kDay = 86400 * 1000;
let server;
let context;
let page;
const problems = [];

// The user's temp folder: what is older than a day goes, what is younger stays.
const kOld = [['setup-1.log', 3000], ['installer/part.cab', 5000], ['installer/deep/x.tmp', 192]];
const kYoung = [['today.log', 100], ['fresh/new.tmp', 700]];

function prepareTemp() {
  const now = Date.now();
  for (const [name, size] of [...kOld, ...kYoung]) {
    const file = path.join(temp, name);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, Buffer.alloc(size, 'x'));
  }
  const twoDaysAgo = new Date(now - 2 * kDay);
  for (const [name] of kOld) fs.utimesSync(path.join(temp, name), twoDaysAgo, twoDaysAgo);
  const hourAgo = new Date(now - 3600 * 1000);
  for (const [name] of kYoung) fs.utimesSync(path.join(temp, name), hourAgo, hourAgo);
  for (const dir of ['installer/deep', 'installer']) fs.utimesSync(path.join(temp, dir), twoDaysAgo, twoDaysAgo);
}

before(async () => {
  prepareTemp();
  const config = path.join(scratch, 'config');
  fs.mkdirSync(path.join(config, 'veskari'), { recursive: true });
  fs.writeFileSync(
    path.join(config, 'veskari', 'state.json'),
    JSON.stringify({ lastTidy: '0001-01-01T00:00:00Z', reminderDays: 14, welcomed: true }),
  );
  const home = path.join(scratch, 'home');
  fs.mkdirSync(home);
  // Everything the catalogue reads points into the scratch folder, so nothing
  // of this machine is cleaned but the prepared temp folder.
  const env = { ...process.env, TMPDIR: temp, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CONFIG_HOME: config,
    VESKARI_OIDC_CLIENT_ID: '', CORVANE_OIDC_CLIENT_ID: '' };
  for (const name of ['LOCALAPPDATA', 'SystemRoot', 'ProgramData', 'USERPROFILE']) delete env[name];
  const bin = process.env.VESKARI_BIN ?? path.join(root, 'build', 'host', 'veskari');
  server = spawn(bin, ['--no-window'], { env, cwd: scratch, stdio: ['ignore', 'pipe', 'inherit'] });
  const launchUrl = await new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: server.stdout });
    lines.once('line', resolve);
    server.once('exit', (code) => reject(new Error(`veskari ended with ${code} before printing its URL`)));
  });
  context = await chromium.launchPersistentContext(path.join(scratch, 'profile'), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
    viewport: { width: 1100, height: 720 },
  });
  page = context.pages()[0] ?? (await context.newPage());
  // A failed call is recorded by its answer below, with the operation's name.
  page.on('console', (m) => m.type() === 'error' && !m.text().startsWith('Failed to load resource') && problems.push(m.text()));
  page.on('pageerror', (e) => problems.push(String(e)));
  watchAnswers(page, problems);
  page.on('response', async (r) => {
    // The Linux build has no driver search, which the Overview starts.
    if (r.status() >= 500 && !r.url().includes('DriverScan')) problems.push(`${new URL(r.url()).pathname}: ${await r.text().catch(() => '')}`);
  });
  await page.goto(launchUrl);
  await page.getByRole('heading', { name: 'Overview' }).waitFor({ timeout: 15000 });
});

after(async () => {
  await context?.close();
  server?.kill('SIGTERM');
  fs.rmSync(scratch, { recursive: true, force: true });
});

async function seriousViolations() {
  await page.waitForTimeout(400);
  await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
}

function openView(label) {
  return page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: label }).click();
}

test('Processes lists this machine and ends a process the test started', async () => {
  const child = spawn('sleep', ['600'], { stdio: 'ignore' });
  const ended = new Promise((resolve) => child.once('exit', (code, signal) => resolve(signal ?? code)));
  try {
    await openView('Processes');
    const row = page.locator(`#main tr[data-pid="${child.pid}"]`);
    await row.waitFor({ timeout: 15000 });
    assert.equal(await row.locator('.pname').innerText(), 'sleep');
    const mine = page.locator(`#main tr[data-pid="${process.pid}"]`);
    await mine.waitFor();
    const count = Number((await page.locator('.proc-count').innerText()).match(/^(\d+) running$/)?.[1]);
    assert.ok(count > 2, `${count} processes listed`);
    assert.equal(await page.locator('#main tbody tr').count(), count);
    await page.screenshot({ path: path.join(shots, 'e2e-processes.png') });

    page.once('dialog', (d) => d.accept());
    await row.getByRole('button', { name: 'End task sleep' }).click();
    assert.equal(await ended, 'SIGKILL', 'the process was ended, as TerminateProcess does');
    await page.locator('#toast').getByText('Ended sleep').waitFor();
    await page.getByRole('button', { name: 'Refresh' }).click();
    await row.waitFor({ state: 'detached', timeout: 10000 });
    assert.deepEqual(await seriousViolations(), []);
    assert.deepEqual(problems, []);
  } finally {
    child.kill('SIGKILL');
  }
});

test('Cleanup measures the temp folder and removes only what is older than a day', async () => {
  await openView('Cleanup');
  const userTemp = page.locator('.cl-row', { has: page.locator('input[data-id="user-temp"]') });
  await userTemp.waitFor({ timeout: 30000 });
  const oldBytes = kOld.reduce((sum, [, size]) => sum + size, 0);
  assert.equal(await userTemp.locator('.cl-size b').innerText(), '8.0 KB');
  assert.equal(oldBytes, 8192);
  assert.equal(await userTemp.locator('.cl-size .muted').innerText(), `${kOld.length} items`);
  const ticked = await page.locator('.cl-row input:checked').evaluateAll((list) => list.map((i) => i.dataset.id));
  assert.deepEqual(ticked, ['user-temp'], 'only the prepared folder has anything to clean');
  assert.equal(await page.locator('.cl-total').innerText(), '8.0 KB');
  assert.deepEqual(await seriousViolations(), []);
  await page.screenshot({ path: path.join(shots, 'e2e-cleanup.png') });

  await page.getByRole('button', { name: 'Clean selected' }).click();
  await page.locator('#toast').getByText('Freed 8.0 KB', { exact: true }).waitFor({ timeout: 30000 });
  assert.equal(await page.locator('#toast').getAttribute('data-level'), 'ok');
  await userTemp.locator('.cl-size b').getByText('0 B').waitFor({ timeout: 30000 });

  for (const [name] of kOld) assert.equal(fs.existsSync(path.join(temp, name)), false, `${name} is gone`);
  for (const [name] of kYoung) assert.equal(fs.existsSync(path.join(temp, name)), true, `${name} stays`);
  assert.equal(fs.existsSync(path.join(temp, 'installer')), false, 'the old folder emptied by the clean is gone');
  assert.equal(fs.existsSync(temp), true, 'the temp folder itself stays');
  assert.deepEqual(await seriousViolations(), []);
  await page.screenshot({ path: path.join(shots, 'e2e-cleanup-after.png') });
  assert.deepEqual(problems, []);
});
