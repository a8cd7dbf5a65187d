// The Settings view against `veskari --no-window` on Linux: this build's
// version, its settings folder, a copy not installed with setup, and "Delete…"
// removing the settings folder before the page starts over.
//   node --test tests/page/real/settings-real.test.mjs
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { kChromiumArgs, refusedCall } from '../support/harness.mjs';
import { watchAnswers } from '../support/schema.mjs';
import { requireWeb, root } from '../support/source.mjs';

const { chromium } = requireWeb('playwright-core');
const bin = process.env.VESKARI_BIN ?? path.join(root, 'build', 'host', 'veskari');

// The version the build was configured with, from the build's own cache.
function builtVersion() {
  const cache = path.join(path.dirname(bin), 'CMakeCache.txt');
  if (!fs.existsSync(cache)) return '';
  return /^VESKARI_VERSION:STRING=(.*)$/m.exec(fs.readFileSync(cache, 'utf8'))?.[1] ?? '';
}

const skip = fs.existsSync(bin) ? '' : `${bin} is not built`;
let scratch;
let settingsDir;
let server;
let browser;
let page;
const problems = [];

before(async () => {
  if (skip) return;
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'veskari-settings-'));
  const config = path.join(scratch, 'config');
  settingsDir = path.join(config, 'veskari');
  fs.mkdirSync(settingsDir, { recursive: true });
  fs.writeFileSync(path.join(settingsDir, 'state.json'), JSON.stringify({ lastTidy: '0001-01-01T00:00:00Z', reminderDays: 14, welcomed: true }));
  fs.writeFileSync(path.join(settingsDir, 'notes.txt'), 'kept by an older version');
  // No session bus: the credential store is absent, and signing out has nothing to remove.
  const env = { ...process.env, XDG_CONFIG_HOME: config, VESKARI_OIDC_CLIENT_ID: '', CORVANE_OIDC_CLIENT_ID: '', DBUS_SESSION_BUS_ADDRESS: '' };
  server = spawn(bin, ['--no-window'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const launchUrl = await new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: server.stdout });
    lines.once('line', resolve);
    server.once('exit', (code) => reject(new Error(`veskari ended with ${code} before printing its URL`)));
  });
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: kChromiumArgs });
  page = await browser.newPage({ viewport: { width: 1100, height: 720 } });
  page.on('console', (m) => m.type() === 'error' && !refusedCall(m) && problems.push(m.text()));
  page.on('pageerror', (e) => problems.push(String(e)));
  watchAnswers(page, problems);
  await page.goto(launchUrl);
});

after(async () => {
  await browser?.close();
  server?.kill('SIGTERM');
  if (server && server.exitCode === null) await new Promise((r) => server.once('exit', r));
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

test('Settings shows this build and its settings folder; "Delete…" removes the folder and the page starts over', { skip: skip || false }, async () => {
  await page.getByRole('heading', { name: 'Overview', level: 1 }).waitFor({ timeout: 30000 });
  await page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Settings' }).click();
  const about = page.getByRole('region', { name: 'About', exact: true });
  await about.locator('.se-value').waitFor({ timeout: 30000 });

  const version = builtVersion();
  assert.notEqual(version, '', 'the build cache names the version');
  assert.match(await about.locator('.se-value').innerText(), new RegExp(`^Version ${version.replace(/\./g, '\\.')} · (not )?running as administrator$`));
  const where = page.getByRole('region', { name: 'Installation', exact: true });
  assert.equal(await where.locator('.se-value').first().innerText(), path.dirname(fs.realpathSync(bin)));
  assert.equal(await where.locator('.se-sub').innerText(), 'Not installed with setup (portable or development copy)');
  assert.equal(await page.getByRole('button', { name: 'Change location…' }).isDisabled(), true);
  assert.equal(await page.getByRole('button', { name: 'Uninstall…' }).isDisabled(), true);
  const data = page.getByRole('region', { name: 'Your data', exact: true });
  assert.equal(await data.locator('.se-value').innerText(), settingsDir);
  assert.equal(await page.getByRole('region', { name: 'Account', exact: true }).count(), 0, 'sign-in is not configured');
  // The sidebar's active mark eases in; the picture waits for it.
  await page.waitForTimeout(400);
  await page.screenshot({ path: path.join(root, 'build', 'screenshots', 'e2e-settings.png') });

  page.once('dialog', (d) => void d.accept());
  await Promise.all([
    page.waitForEvent('load', { timeout: 15000 }),
    page.getByRole('button', { name: 'Delete…' }).click(),
  ]);
  assert.equal(fs.existsSync(settingsDir), false, 'the settings folder is gone');
  await page.getByRole('heading', { name: 'Overview', level: 1 }).waitFor({ timeout: 30000 });
  assert.deepEqual(problems, []);
});
