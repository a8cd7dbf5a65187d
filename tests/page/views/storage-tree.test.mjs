// The pictures of the Storage view with fixtures: the treemap's rectangles
// and their areas, opening folders by mouse and keyboard and going back up,
// the chart of file types and the old files.
//   node --test tests/page/views/storage-tree.test.mjs
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser, machine, fail } from '../support/harness.mjs';

after(closeBrowser);

const GiB = 1024 ** 3;
// A node takes its size on disk unless `extra` says otherwise.
const node = (name, size, isDir, extra = {}) => ({ name, size, files: isDir ? 10 : 1, isDir, allocated: size, ...extra });

const trees = {
  'C:\\': {
    // On disk Users is compressed, notes.txt online only: the order changes and notes.txt takes no room.
    path: 'C:\\', total: 100 * GiB, partial: false, skipped: 0, oldBytes: 12 * GiB, allocated: 66 * GiB, cloud: 4 * GiB,
    tree: node('C:\\', 100 * GiB, true, { files: 43, allocated: 66 * GiB, children: [
      node('Users', 50 * GiB, true, { allocated: 20 * GiB }), node('Windows', 25 * GiB, true), node('movie.mkv', 12 * GiB, false),
      node('<b>odd</b>.zip', 8 * GiB, false), node('notes.txt', 4 * GiB, false, { allocated: 0 }), node('empty', 0, true),
      node('', 1 * GiB, false, { other: true, files: 10 }),
    ] }),
    types: [
      { ext: '.mkv', bytes: 30 * GiB, files: 3 }, { ext: '.zip', bytes: 20 * GiB, files: 7 },
      { ext: '', bytes: 5 * GiB, files: 40 }, { ext: '', bytes: 45 * GiB, files: 900, other: true },
    ],
  },
  'C:\\Users': {
    path: 'C:\\Users', total: 50 * GiB, partial: false, skipped: 0, oldBytes: 0, allocated: 19 * GiB, cloud: GiB,
    tree: node('Users', 50 * GiB, true, { allocated: 19 * GiB, children: [node('ana', 49 * GiB, true, { allocated: 19 * GiB }), node('Public', GiB, true, { allocated: 0 })] }),
    types: [{ ext: '.mp4', bytes: 50 * GiB, files: 10 }],
  },
  // Wholly online only: drawn by size, nothing to draw on disk.
  'C:\\Users\\Public': {
    path: 'C:\\Users\\Public', total: GiB, partial: false, skipped: 0, oldBytes: 0, allocated: 0, cloud: GiB,
    tree: node('Public', GiB, true, { allocated: 0, children: [node('Shared', GiB, true, { allocated: 0 })] }),
    types: [],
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
      ListSnapshots: null,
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

// Each rectangle's label and its share of the picture.
async function shares(page) {
  const svg = page.locator('.sg-tm-svg');
  const whole = Number(await svg.getAttribute('width')) * Number(await svg.getAttribute('height'));
  return cells(page).evaluateAll((gs, all) => gs.map((g) => {
    const r = g.querySelector('rect');
    return [g.getAttribute('aria-label'), (Number(r.getAttribute('width')) * Number(r.getAttribute('height'))) / all];
  }), whole);
}

// Labels and shares against what they should be, the shares to 0.2 %.
function assertShares(got, want) {
  assert.deepEqual(got.map(([label]) => label), want.map(([label]) => label));
  got.forEach(([label, share], i) => assert.ok(Math.abs(share - want[i][1]) < 0.002, `${label}: ${share}`));
}

test('the treemap has one rectangle per child with bytes, areas in proportion, and a legend', async () => {
  const h = await open();
  try {
    const { page } = h;
    // A drive's root also asks for the day's snapshot.
    assert.deepEqual(h.calls('AnalyzeTree'), [['C:\\', { depth: 1, snapshot: true }]]);
    // "empty" holds no bytes and takes no room.
    assertShares(await shares(page), [
      ['Users, 50.0 GB, folder', 0.5], ['Windows, 25.0 GB, folder', 0.25], ['movie.mkv, 12.0 GB', 0.12],
      ['<b>odd</b>.zip, 8.0 GB', 0.08], ['notes.txt, 4.0 GB', 0.04], ['10 smaller items, 1.0 GB', 0.01],
    ]);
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
    assert.deepEqual(h.calls('AnalyzeTree').at(-1), ['C:\\', { depth: 1, snapshot: true }]);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('the treemap draws by size or by space on disk: a switch for the keyboard, kept from folder to folder, with no new call', async () => {
  const h = await open();
  try {
    const { page } = h;
    const group = page.getByRole('radiogroup', { name: 'Draw by' });
    const bySize = group.getByRole('radio', { name: 'Size' });
    const onDisk = group.getByRole('radio', { name: 'On disk' });
    const focused = () => page.evaluate(() => document.activeElement.getAttribute('aria-label') ?? document.activeElement.value);
    assert.equal(await bySize.isChecked(), true, 'by size at first');
    assert.equal(await onDisk.isChecked(), false);

    // One stop for Tab, after the toolbar; an arrow chooses.
    await page.getByRole('button', { name: 'Find duplicates here' }).focus();
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'size');
    await page.keyboard.press('ArrowRight');
    assert.equal(await onDisk.isChecked(), true);
    assert.equal(await focused(), 'allocated', 'the redrawn switch keeps the keyboard');
    assert.equal(h.calls('AnalyzeTree').length, 1, 'drawn from the answer already there');
    assert.equal(await page.locator('.sg-tm-svg').getAttribute('aria-label'), 'What fills C:\\ on disk, largest first');
    // Compressed Users falls behind Windows; notes.txt, online only, takes no room.
    assertShares(await shares(page), [
      ['Windows, 25.0 GB on disk, folder', 25 / 66], ['Users, 20.0 GB on disk, folder', 20 / 66], ['movie.mkv, 12.0 GB on disk', 12 / 66],
      ['<b>odd</b>.zip, 8.0 GB on disk', 8 / 66], ['10 smaller items, 1.0 GB on disk', 1 / 66],
    ]);
    assert.equal(await cells(page).first().locator('.sg-tm-size').textContent(), '25.0 GB');
    assert.deepEqual(await page.locator('.sg-tm-legend li').allInnerTexts(), ['Folders', 'Videos', 'Archives and disk images', 'Other files'], 'no key for what is not drawn');
    assert.deepEqual(await h.axe('.sg-pictures'), []);
    await page.locator('.sg-pictures').scrollIntoViewIfNeeded();
    await h.shot('storage-treemap-on-disk');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'Windows, 25.0 GB on disk, folder', 'Tab leaves the switch for the picture');

    // A folder opened keeps the choice.
    await cells(page).nth(1).click();
    await page.locator('[aria-current="page"]', { hasText: 'Users' }).waitFor();
    assert.equal(await onDisk.isChecked(), true);
    assertShares(await shares(page), [['ana, 19.0 GB on disk, folder', 1]]);

    // Back by size, into a folder wholly online only, then on disk again.
    await onDisk.focus();
    await page.keyboard.press('ArrowLeft');
    assert.equal(await bySize.isChecked(), true);
    assertShares(await shares(page), [['ana, 49.0 GB, folder', 0.98], ['Public, 1.0 GB, folder', 0.02]]);
    await cells(page).nth(1).click();
    await page.locator('[aria-current="page"]', { hasText: 'Public' }).waitFor();
    assertShares(await shares(page), [['Shared, 1.0 GB, folder', 1]]);
    await onDisk.click();
    await page.getByText('Nothing to draw: nothing in this folder takes space on disk.').waitFor();
    assert.equal(await cells(page).count(), 0);
    assert.equal(await onDisk.isChecked(), true);
    assert.deepEqual(h.calls('AnalyzeTree').map(([p]) => p), ['C:\\', 'C:\\Users', 'C:\\Users\\Public']);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});
