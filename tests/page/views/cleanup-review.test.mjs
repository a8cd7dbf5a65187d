// The review of a cleanup target's files with fixtures: the list, its filter
// and pages, keeping a file and letting it go, the keep list, and the saved CSV.
//   node --test tests/page/views/cleanup-review.test.mjs
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { openPage, closeBrowser, machine } from '../support/harness.mjs';

after(closeBrowser);

const MB = 1024 * 1024;
const kScan = [
  { id: 'user-temp', name: 'Your temp files', description: 'Leftovers.', requiresAdmin: false, available: true, bytes: 300 * MB, files: 250 },
  { id: 'recycle-bin', name: 'Recycle Bin', description: 'Empties it.', requiresAdmin: false, available: true, bytes: 5 * MB, files: 3 },
  { id: 'crash-dumps', name: 'Crash dumps', description: 'Dumps.', requiresAdmin: false, available: true, bytes: 0, files: 0 },
];

// 250 files, largest first; two of them awkward for a CSV, one kept by a pattern.
const kFiles = Array.from({ length: 250 }, (_, i) => ({
  path: i === 1 ? 'C:\\Users\\ana\\AppData\\Local\\Temp\\a, "quoted".tmp' : `C:\\Users\\ana\\AppData\\Local\\Temp\\file${String(i).padStart(3, '0')}.tmp`,
  bytes: (300 - i) * 1000,
  modified: '2026-02-20T09:00:00Z',
  kept: i === 2,
}));
kFiles[2].path = 'C:\\Users\\ana\\AppData\\Local\\Temp\\setup.log';

// The back end's paging and filter, over the fixture list.
function preview([id, options = {}]) {
  const { offset = 0, limit = 500, filter = '' } = options ?? {};
  const matching = kFiles.filter((f) => f.path.toLowerCase().includes(filter.toLowerCase()));
  return {
    id, offset,
    totalFiles: matching.length,
    totalBytes: matching.reduce((a, f) => a + f.bytes, 0),
    keptFiles: matching.filter((f) => f.kept).length,
    keptBytes: matching.filter((f) => f.kept).reduce((a, f) => a + f.bytes, 0),
    files: matching.slice(offset, offset + limit),
  };
}

async function open() {
  const keep = ['user-temp:*.log'];
  const h = await openPage({
    fixtures: {
      ...machine,
      ScanCleanup: kScan,
      PreviewCleanup: preview,
      GetCleanupKeep: () => [...keep],
      AddCleanupKeep: ([entry]) => void keep.push(entry),
      RemoveCleanupKeep: ([entry]) => void keep.splice(keep.indexOf(entry), 1),
      RevealInExplorer: null,
    },
    clock: new Date('2026-03-02T09:00:00Z'),
  });
  await h.page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Cleanup' }).click();
  await h.page.locator('.cl-row').first().waitFor();
  return h;
}

const panel = (page) => page.locator('.cl-rv-panel');
const rows = (page) => panel(page).locator('tbody tr');

test('review lists what a clean would delete, pages on, filters, and keeps a file for good', async () => {
  const h = await open();
  try {
    const { page } = h;
    // Only targets with files to show offer a review.
    assert.equal(await page.getByRole('button', { name: 'Review files of Your temp files' }).count(), 1);
    assert.equal(await page.locator('[data-review="crash-dumps"]').count(), 0);
    await page.getByRole('button', { name: 'Review files of Your temp files' }).click();
    await rows(page).first().waitFor();
    assert.equal(await rows(page).count(), 200);
    assert.deepEqual(h.calls('PreviewCleanup')[0], ['user-temp', { offset: 0, limit: 200, filter: '' }]);
    assert.match(await panel(page).locator('.cl-rv-summary').innerText(), /^250 files, .* · 1 kept$/);
    const first = rows(page).first();
    assert.equal(await first.locator('td').nth(0).innerText(), '293 KB');
    assert.equal(await first.locator('td').nth(1).innerText(), '10 days');
    assert.deepEqual(await h.axe('.cl-rv-panel'), []);
    await h.shot('cleanup-review');

    await page.getByRole('button', { name: /^Show more \(50 left\)$/ }).click();
    await rows(page).nth(249).waitFor();
    assert.deepEqual(h.calls('PreviewCleanup')[1], ['user-temp', { offset: 200, limit: 200, filter: '' }]);
    assert.equal(await page.getByRole('button', { name: /^Show more/ }).count(), 0);

    // Kept by a pattern: the switch says so and cannot let it go.
    const byRule = page.getByRole('switch', { name: 'setup.log is kept by a folder or pattern on the keep list' });
    assert.equal(await byRule.isChecked(), true);
    assert.equal(await byRule.isDisabled(), true);

    const scans = h.calls('ScanCleanup').length;
    await page.getByRole('switch', { name: 'Keep file000.tmp' }).check();
    await h.waitCalls('AddCleanupKeep');
    assert.deepEqual(h.calls('AddCleanupKeep'), [['C:\\Users\\ana\\AppData\\Local\\Temp\\file000.tmp']]);
    await h.waitCalls('ScanCleanup', scans + 1);
    const kept = page.locator('.cl-kept-list li');
    await kept.nth(1).waitFor();
    assert.deepEqual(await kept.locator('.cl-entry').allInnerTexts(), ['user-temp:*.log', 'C:\\Users\\ana\\AppData\\Local\\Temp\\file000.tmp']);
    assert.equal(await rows(page).first().getAttribute('class'), 'kept');

    // Off again from the switch, then the pattern from the keep list.
    await page.getByRole('switch', { name: 'Keep file000.tmp' }).uncheck();
    await h.waitCalls('RemoveCleanupKeep');
    await page.getByRole('button', { name: 'Remove user-temp:*.log from the keep list' }).click();
    await h.waitCalls('RemoveCleanupKeep', 2);
    assert.deepEqual(h.calls('RemoveCleanupKeep'), [['C:\\Users\\ana\\AppData\\Local\\Temp\\file000.tmp'], ['user-temp:*.log']]);
    await page.locator('.cl-kept').getByText('Nothing is kept.').waitFor();

    // The filter asks the back end again, from the first page.
    await panel(page).getByLabel('Filter by name').fill('QUOTED');
    await h.tick(300);
    await h.waitCalls('PreviewCleanup', 3);
    await panel(page).getByText(/^1 file, /).waitFor();
    assert.deepEqual(h.calls('PreviewCleanup').at(-1), ['user-temp', { offset: 0, limit: 200, filter: 'QUOTED' }]);
    assert.equal(await rows(page).count(), 1);

    await rows(page).first().getByRole('button', { name: 'Show in folder' }).click();
    await h.waitCalls('RevealInExplorer');
    assert.deepEqual(h.calls('RevealInExplorer'), [['C:\\Users\\ana\\AppData\\Local\\Temp\\a, "quoted".tmp']]);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('the Recycle Bin lists where its items came from, with nothing to keep', async () => {
  const h = await open();
  h.set('PreviewCleanup', ([id]) => ({
    id, offset: 0, totalFiles: 1, totalBytes: 5 * MB, keptFiles: 0, keptBytes: 0,
    files: [{ path: 'D:\\Photos\\2019', bytes: 5 * MB, modified: '2026-03-02T07:30:00Z', kept: false }],
  }));
  try {
    const { page } = h;
    await page.getByRole('button', { name: 'Review files of Recycle Bin' }).click();
    await rows(page).first().waitFor();
    assert.deepEqual(await panel(page).locator('th').allInnerTexts(), ['Size', 'Deleted', 'Original location']);
    assert.deepEqual(await rows(page).first().locator('td').allInnerTexts(), ['5.0 MB', '1 hour', 'D:\\Photos\\2019']);
    assert.equal(await panel(page).getByRole('switch').count(), 0);
    assert.deepEqual(await h.axe('.cl-rv-panel'), []);
  } finally {
    await h.close();
  }
});

test('"Save list…" writes every file of the filter as CSV', async () => {
  const h = await open();
  try {
    const { page } = h;
    await page.getByRole('button', { name: 'Review files of Your temp files' }).click();
    await rows(page).first().waitFor();
    const download = page.waitForEvent('download');
    await panel(page).getByRole('button', { name: 'Save list…' }).click();
    const file = await download;
    assert.equal(file.suggestedFilename(), 'user-temp-files.csv');
    const lines = fs.readFileSync(await file.path(), 'utf8').split('\r\n');
    assert.equal(lines[0], 'path,bytes,modified');
    assert.equal(lines.length, 1 + 250 + 1); // header, every file (not only the page shown), final line break
    assert.equal(lines[1], 'C:\\Users\\ana\\AppData\\Local\\Temp\\file000.tmp,300000,2026-02-20T09:00:00Z');
    assert.equal(lines[2], '"C:\\Users\\ana\\AppData\\Local\\Temp\\a, ""quoted"".tmp",299000,2026-02-20T09:00:00Z');
    assert.deepEqual(h.calls('PreviewCleanup').slice(1), [['user-temp', { offset: 0, limit: 5000, filter: '' }]]);
    await page.getByRole('button', { name: 'Close' }).click();
    assert.equal(await panel(page).count(), 0);
  } finally {
    await h.close();
  }
});
