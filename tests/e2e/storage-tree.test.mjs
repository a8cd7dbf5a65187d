// The pictures of the Storage view with fixtures: the treemap's rectangles
// and their areas, opening folders by mouse and keyboard and going back up,
// the chart of file types and the old files.
//   node --test tests/e2e/storage-tree.test.mjs
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser, machine, fail } from './harness.mjs';

after(closeBrowser);

const GiB = 1024 ** 3;
// A node takes its size on disk unless `extra` says otherwise.
const node = (name, size, isDir, extra = {}) => ({ name, size, files: isDir ? 10 : 1, isDir, allocated: size, ...extra });

const trees = {
  'C:\\': {
    path: 'C:\\', total: 100 * GiB, partial: false, skipped: 0, oldBytes: 12 * GiB, allocated: 100 * GiB, cloud: 0,
    tree: node('C:\\', 100 * GiB, true, { files: 43, children: [
      node('Users', 50 * GiB, true), node('Windows', 25 * GiB, true), node('movie.mkv', 12 * GiB, false),
      node('<b>odd</b>.zip', 8 * GiB, false), node('notes.txt', 4 * GiB, false), node('empty', 0, true),
      node('', 1 * GiB, false, { other: true, files: 10 }),
    ] }),
    types: [
      { ext: '.mkv', bytes: 30 * GiB, files: 3 }, { ext: '.zip', bytes: 20 * GiB, files: 7 },
      { ext: '', bytes: 5 * GiB, files: 40 }, { ext: '', bytes: 45 * GiB, files: 900, other: true },
    ],
  },
  'C:\\Users': {
    path: 'C:\\Users', total: 50 * GiB, partial: false, skipped: 0, oldBytes: 0, allocated: 50 * GiB, cloud: 0,
    tree: node('Users', 50 * GiB, true, { children: [node('ana', 49 * GiB, true), node('Public', GiB, true)] }),
    types: [{ ext: '.mp4', bytes: 50 * GiB, files: 10 }],
  },
  'C:\\Users\\ana': {
    path: 'C:\\Users\\ana', total: 0, partial: false, skipped: 0, oldBytes: 0, allocated: 0, cloud: 0,
    tree: node('ana', 0, true), types: [],
  },
};
const folderOf = (t) => ({ path: t.path, total: t.total, partial: false, skipped: 0, entries: null, allocated: t.allocated, cloud: t.cloud });

async function open() {
  const h = await openPage({
    fixtures: {
      ...machine,
      AnalyzeFolder: ([p]) => (trees[p] ? folderOf(trees[p]) : fail("that folder isn't available")),
      AnalyzeTree: ([p]) => trees[p] ?? fail("that folder isn't available"),
      GetStorageSuggestions: null,
      LargestFiles: { files: [{ name: 'old.iso', path: 'C:\\old.iso', size: GiB, files: 1, isDir: false, hint: '', allocated: GiB, cloud: 0 }], partial: false },
    },
  });
  await h.page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Storage' }).click();
  await h.page.getByLabel('Drive to analyse').selectOption('C:');
  await h.page.getByRole('button', { name: 'Analyse' }).click();
  await h.page.locator('.sg-tm-cell').first().waitFor();
  return h;
}

const cells = (page) => page.locator('.sg-tm-cell');

test('the treemap has one rectangle per child with bytes, areas in proportion, and a legend', async () => {
  const h = await open();
  try {
    const { page } = h;
    assert.deepEqual(h.calls('AnalyzeTree'), [['C:\\', { depth: 1 }]]);
    // "empty" holds no bytes and takes no room.
    assert.equal(await cells(page).count(), 6);
    const boxes = await cells(page).evaluateAll((gs) => gs.map((g) => {
      const r = g.querySelector('rect');
      return { label: g.getAttribute('aria-label'), area: Number(r.getAttribute('width')) * Number(r.getAttribute('height')) };
    }));
    const svg = page.locator('.sg-tm-svg');
    const whole = Number(await svg.getAttribute('width')) * Number(await svg.getAttribute('height'));
    const sizes = [50, 25, 12, 8, 4, 1];
    boxes.forEach((b, i) => assert.ok(Math.abs(b.area / whole - sizes[i] / 100) < 0.002, `${b.label}: ${b.area / whole}`));
    assert.equal(boxes[0].label, 'Users, 50.0 GB, folder');
    assert.equal(boxes[3].label, '<b>odd</b>.zip, 8.0 GB');
    assert.equal(boxes[5].label, '10 smaller items, 1.0 GB');
    assert.deepEqual(await page.locator('.sg-tm-legend li').allInnerTexts(), ['Folders', 'Videos', 'Archives and disk images', 'Documents', 'Other files']);
    // The type chart, and the old files.
    assert.deepEqual(await page.locator('.sg-types tbody th').allInnerTexts(), ['.mkv', '.zip', 'No extension', 'Other types']);
    await page.getByText('in files not changed for a year.').waitFor();
    assert.deepEqual(await h.axe('.sg-pictures'), []);
    await h.shot('storage-treemap');

    await page.getByRole('button', { name: 'Show the largest of them' }).click();
    await page.getByText('Biggest files in C:\\ not changed for a year').waitFor();
    assert.deepEqual(h.calls('LargestFiles'), [['C:\\', 365]]);
  } finally {
    await h.close();
  }
});

test('folders open by mouse and keyboard, the list follows, and Backspace and the path go back up', async () => {
  const h = await open();
  try {
    const { page } = h;
    await cells(page).first().click();
    await page.locator('[aria-current="page"]', { hasText: 'Users' }).waitFor();
    assert.deepEqual(h.calls('AnalyzeFolder').at(-1), ['C:\\Users']);
    assert.deepEqual(h.calls('AnalyzeTree').at(-1), ['C:\\Users', { depth: 1 }]);
    // A file cannot be opened.
    await page.locator('.sg-crumbs').getByRole('button', { name: 'C:\\' }).click();
    await page.locator('[aria-current="page"]', { hasText: 'C:\\' }).waitFor();
    await cells(page).nth(2).click();
    assert.equal(h.calls('AnalyzeTree').length, 3);

    // The keyboard: the first block takes Tab, arrows move, Enter opens, Backspace goes up.
    await cells(page).first().focus();
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Windows, 25.0 GB, folder');
    assert.equal(await cells(page).nth(0).getAttribute('tabindex'), '-1');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('Enter');
    await page.locator('[aria-current="page"]', { hasText: 'Users' }).waitFor();
    await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'ana, 49.0 GB, folder');
    await page.keyboard.press('Enter');
    await page.getByText('Nothing to draw: this folder holds no bytes.').waitFor();
    await page.locator('.sg-crumbs').getByRole('button', { name: 'Users' }).click();
    await cells(page).first().waitFor();
    await cells(page).first().focus();
    await page.keyboard.press('Backspace');
    await page.locator('[aria-current="page"]', { hasText: 'C:\\' }).waitFor();
    assert.deepEqual(h.calls('AnalyzeTree').at(-1), ['C:\\', { depth: 1 }]);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});
