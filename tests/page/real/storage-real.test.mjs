// The Storage view against `veskari --no-window` on Linux: a prepared folder
// tree on a small file system of its own, mounted in a private mount namespace
// so that it shows up as a drive for this program only.
//   node --test tests/page/real/storage-real.test.mjs   (root, with unshare and mkfs.ext2)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { kChromiumArgs } from '../support/harness.mjs';
import { watchAnswers } from '../support/schema.mjs';
import { requireWeb, root } from '../support/source.mjs';

const { chromium } = requireWeb('playwright-core');
const bin = process.env.VESKARI_BIN ?? path.join(root, 'build', 'host', 'veskari');

const KiB = 1024;
const MiB = 1024 * KiB;
// The tree, file by file, with the sizes written.
const kTree = {
  'Videos/holiday.mkv': 3 * MiB,
  'Videos/clips/a.mp4': MiB,
  'Documents/report.pdf': 200 * KiB,
  'Documents/notes.txt': 10 * KiB,
  'big.iso': 2 * MiB,
};

function missingTools() {
  if (process.getuid?.() !== 0) return 'needs root for a private mount';
  if (!fs.existsSync(bin)) return `${bin} is not built`;
  for (const tool of ['unshare', 'mkfs.ext2']) {
    if (spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0) return `${tool} is missing`;
  }
  return '';
}
const skip = missingTools();

let scratch;
let drive;
let server;
let browser;
let page;
const problems = [];

before(async () => {
  if (skip) return;
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'veskari-storage-'));
  const tree = path.join(scratch, 'tree');
  for (const [file, size] of Object.entries(kTree)) {
    fs.mkdirSync(path.join(tree, path.dirname(file)), { recursive: true });
    fs.writeFileSync(path.join(tree, file), Buffer.alloc(size, 7));
  }
  const image = path.join(scratch, 'drive.img');
  fs.writeFileSync(image, '');
  fs.truncateSync(image, 32 * MiB);
  const mkfs = spawnSync('mkfs.ext2', ['-q', '-F', '-d', tree, image], { encoding: 'utf8' });
  assert.equal(mkfs.status, 0, mkfs.stderr);
  drive = path.join(scratch, 'drive');
  fs.mkdirSync(drive);

  const config = path.join(scratch, 'config');
  fs.mkdirSync(path.join(config, 'veskari'), { recursive: true });
  fs.writeFileSync(path.join(config, 'veskari', 'state.json'), JSON.stringify({ lastTidy: '0001-01-01T00:00:00Z', reminderDays: 14, welcomed: true }));
  const env = { ...process.env, XDG_CONFIG_HOME: config, VESKARI_OIDC_CLIENT_ID: '', CORVANE_OIDC_CLIENT_ID: '' };
  // The mount lives only in the namespace of this program and ends with it.
  server = spawn('unshare', ['-m', 'sh', '-c', 'mount -o loop,ro "$1" "$2" && exec "$3" --no-window', 'sh', image, drive, bin], {
    env,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const launchUrl = await new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: server.stdout });
    lines.once('line', resolve);
    server.once('exit', (code) => reject(new Error(`veskari ended with ${code} before printing its URL`)));
  });
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: kChromiumArgs });
  page = await browser.newPage({ viewport: { width: 1100, height: 720 } });
  page.on('console', (m) => m.type() === 'error' && problems.push(m.text()));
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

// Each listed row as [name, share, size, files], in order.
async function rows() {
  return page.locator('.sg-list .sg-row:not(.sg-total)').evaluateAll((list) =>
    list.map((r) => [
      r.querySelector('.sg-name > button, .sg-file')?.textContent.replace(/^\S+\s/, '').trim(),
      r.querySelector('.sg-name > .small')?.textContent ?? '',
      r.querySelector('.sg-size b')?.textContent,
      r.querySelector('.sg-size .small')?.textContent ?? '',
    ]),
  );
}

test('Storage analyses a drive, opens a folder, goes up and lists the biggest files, with real sizes', { skip: skip || false }, async () => {
  await page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Storage' }).click();
  const select = page.getByLabel('Drive to analyse');
  await select.locator(`option[value="${drive}"]`).waitFor({ state: 'attached', timeout: 15000 });
  await select.selectOption(drive);
  await page.getByRole('button', { name: 'Analyse' }).click();

  const where = page.locator('.sg-where');
  await page.getByText('Total in this folder').waitFor({ timeout: 60000 });
  assert.equal(await where.innerText(), drive);
  assert.equal(await page.locator('.sg-total b').innerText(), '6.2 MB');
  // lost+found comes with the file system; it holds nothing.
  assert.deepEqual(await rows(), [
    ['Videos', '64%', '4.0 MB', '2 files'],
    ['big.iso', '32%', '2.0 MB', ''],
    ['Documents', '3.3%', '210 KB', '2 files'],
    ['lost+found', '<0.1%', '0 B', '0 files'],
  ]);
  // A mount point is a drive root here: its suggestions were asked for.
  await page.locator('.sg-suggest').locator('h2, .error').first().waitFor({ timeout: 60000 });
  await page.screenshot({ path: path.join(root, 'build', 'screenshots', 'e2e-storage-drive.png') });

  await page.getByRole('button', { name: 'Open folder Videos' }).click();
  await where.getByText(`${drive}/Videos`).waitFor({ timeout: 60000 });
  assert.equal(await page.locator('.sg-suggest').innerHTML(), '', 'a folder below the drive has no suggestions');
  assert.deepEqual(await rows(), [
    ['holiday.mkv', '75%', '3.0 MB', ''],
    ['clips', '25%', '1.0 MB', '1 files'],
  ]);

  await page.getByRole('button', { name: 'Up one level' }).click();
  await where.getByText(drive, { exact: true }).waitFor({ timeout: 60000 });
  await page.getByRole('button', { name: 'Biggest files here' }).click();
  await where.getByText(`Biggest files in ${drive}`).waitFor({ timeout: 60000 });
  const files = await page.locator('.sg-list .sg-row').evaluateAll((list) =>
    list.map((r) => [r.querySelector('.path').textContent, r.querySelector('.sg-size b').textContent]),
  );
  assert.deepEqual(files, [
    [`${drive}/Videos/holiday.mkv`, '3.0 MB'],
    [`${drive}/big.iso`, '2.0 MB'],
    [`${drive}/Videos/clips/a.mp4`, '1.0 MB'],
    [`${drive}/Documents/report.pdf`, '200 KB'],
    [`${drive}/Documents/notes.txt`, '10.0 KB'],
  ]);
  await page.screenshot({ path: path.join(root, 'build', 'screenshots', 'e2e-storage-biggest.png') });
  await page.getByRole('button', { name: 'Back to folders' }).click();
  assert.equal(await where.innerText(), drive);
  assert.deepEqual(problems.filter((p) => !p.startsWith('Failed to load resource')), []);
});
