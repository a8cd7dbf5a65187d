// The Storage view with fixtures: drives, folders, suggestions, biggest files.
//   node --test tests/page/views/storage.test.mjs
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser, machine, fail, pending } from '../support/harness.mjs';

after(closeBrowser);

const GiB = 1024 ** 3;
const gib = (n) => Math.round(n * GiB);

// An entry takes its size on disk and has nothing online only unless `more` says otherwise.
function entry(parent, name, size, isDir, files = 1, hint = '', more = {}) {
  return { name, path: `${parent}\\${name}`.replace('\\\\', '\\'), size, files, isDir, hint, allocated: size, cloud: 0, ...more };
}

// C:\ holds 100 GiB: the four children give shares of 82 %, 12.4 %, 5.57 % and 0.05 %.
const cRoot = {
  path: 'C:\\',
  total: 100 * GiB,
  entries: [
    entry('C:\\', 'Users', gib(81.98), true, 123456, 'User accounts: documents, downloads and app data.'),
    entry('C:\\', 'Windows', gib(12.4), true, 98765, "Windows itself. Don't delete anything here."),
    entry('C:\\', 'pagefile.sys', gib(5.57), false),
    entry('C:\\', '<b>odd</b>.txt', gib(0.05), false),
  ],
  partial: false,
  skipped: 0,
  allocated: 100 * GiB,
  cloud: 0,
};
const cUsers = {
  path: 'C:\\Users',
  total: 81 * GiB,
  entries: [entry('C:\\Users', 'ana', 80 * GiB, true, 100000, ''), entry('C:\\Users', 'Public', GiB, true, 12, '')],
  partial: true,
  skipped: 1,
  allocated: 81 * GiB,
  cloud: 0,
};
const big = {
  path: 'C:\\Big',
  total: 250 * 250 * 1024,
  entries: Array.from({ length: 250 }, (_, i) => entry('C:\\Big', `file${String(i).padStart(3, '0')}.bin`, (250 - i) * 1024, false)),
  partial: false,
  skipped: 0,
  allocated: 250 * 250 * 1024,
  cloud: 0,
};
const empty = { path: 'C:\\Empty', total: 0, entries: null, partial: false, skipped: 3, allocated: 0, cloud: 0 };
const MiB = 1024 ** 2;
const KiB = 1024;
// Where the bytes on disk part from the size: a sparse disk image, folders
// online only in OneDrive (for work too) and elsewhere, many tiny files; and
// an ordinary folder whose cluster slack stays out of the list.
const ana = 'C:\\Users\\ana';
const cAna = {
  path: ana, total: 16.5 * GiB + 300 * KiB, allocated: 6.5 * GiB + 5 * MiB, cloud: gib(2.1) + gib(0.4) + GiB, partial: false, skipped: 0,
  entries: [
    entry(ana, 'disk.vhdx', 8 * GiB, false, 1, '', { allocated: gib(1.5) }),
    entry(ana, 'Documents', 4 * GiB, true, 300, '', { allocated: 4 * GiB + 3 * MiB }),
    entry(ana, 'OneDrive', 2.5 * GiB, true, 800, '', { allocated: gib(0.4), cloud: gib(2.1) }),
    entry(ana, 'OneDrive - Contoso', GiB, true, 50, '', { allocated: gib(0.6), cloud: gib(0.4) }),
    entry(ana, 'Dropbox', GiB, true, 20, '', { allocated: 0, cloud: GiB }),
    entry(ana, 'cache', 300 * KiB, true, 500, '', { allocated: 2 * MiB }),
  ],
};
const oneDrive = `${ana}\\OneDrive`;
const cOneDrive = {
  path: oneDrive, total: 2.5 * GiB, allocated: gib(0.4), cloud: gib(2.1), partial: false, skipped: 0,
  entries: [
    entry(oneDrive, 'Pictures', gib(2.1), true, 700, '', { allocated: 0, cloud: gib(2.1) }),
    entry(oneDrive, 'notes.docx', gib(0.4), false),
  ],
};
const folders = { 'C:\\': cRoot, 'C:\\Users': cUsers, 'C:\\Big': big, 'C:\\Empty': empty, [ana]: cAna, [oneDrive]: cOneDrive };

const suggestionsForC = [
  { id: 'cleanup', title: 'Run Cleanup', detail: 'Temporary files and caches Windows and apps rebuild when needed: Your temp files 1.2 GB.', size: 2 * GiB, action: 'cleanup', view: 'cleanup', path: '', dest: '', safety: 'safe' },
  { id: 'move:C:\\Games\\Big', title: 'Move Big Game to D:', detail: 'Uses 40.0 GB on C:. A link is left behind so it keeps working, and you can move it back.', size: 40 * GiB, action: 'move', view: 'move', path: 'C:\\Games\\Big', dest: 'D:', safety: 'safe' },
  { id: 'uninstall:lm|x', title: 'Uninstall Old Editor if you no longer use it', detail: 'Takes 3.0 GB.', size: 3 * GiB, action: 'uninstall', view: 'apps', path: '', dest: '', safety: 'review' },
  { id: 'downloads', title: 'Look through your Downloads', detail: 'Old installers pile up here.', size: 9 * GiB, action: 'review', view: '', path: 'C:\\Users\\ana\\Downloads', dest: '', safety: 'review' },
  { id: 'nopath', title: 'Look through a folder that is gone', detail: 'No path here.', size: 5 * GiB, action: 'review', view: '', path: '', dest: '', safety: 'careful' },
  { id: 'hiberfil', title: 'Hibernation file', detail: 'Windows reserves this space.', size: 6 * GiB, action: 'manual', view: '', path: 'C:\\hiberfil.sys', dest: '', safety: 'careful' },
  { id: 'future', title: 'Something new', detail: 'A kind this page does not know.', size: GiB, action: 'teleport', view: '', path: 'C:\\x', dest: '', safety: 'odd' },
];

const largest = {
  files: [
    { name: 'disk.iso', path: 'C:\\Users\\ana\\Downloads\\disk.iso', size: 4 * GiB, files: 1, isDir: false, hint: '', allocated: 4 * GiB, cloud: 0 },
    { name: 'movie.mkv', path: 'C:\\Users\\ana\\Videos\\a very long folder name that goes on\\movie.mkv', size: 2 * GiB, files: 1, isDir: false, hint: '', allocated: 2 * GiB, cloud: 0 },
  ],
  partial: true,
};

// The tree of a folder as the back end draws it: its entries as one level.
export function treeOf(folder) {
  const name = folder.path.replace(/[\\/]+$/, '').split(/[\\/]/).pop() || folder.path;
  return {
    path: folder.path, total: folder.total, partial: folder.partial, skipped: folder.skipped,
    tree: { name, size: folder.total, files: (folder.entries ?? []).reduce((a, e) => a + e.files, 0), isDir: true, allocated: folder.allocated,
      ...(folder.entries?.length ? { children: folder.entries.map((e) => ({ name: e.name, size: e.size, files: e.files, isDir: e.isDir, allocated: e.allocated })) } : {}) },
    types: [], oldBytes: 0, allocated: folder.allocated, cloud: folder.cloud,
  };
}

const fixtures = {
  ...machine,
  AnalyzeFolder: ([path]) => folders[path] ?? fail("that folder isn't available"),
  AnalyzeTree: ([path]) => (folders[path] ? treeOf(folders[path]) : fail("that folder isn't available")),
  GetStorageSuggestions: suggestionsForC,
  LargestFiles: largest,
  RevealInExplorer: null,
  ListSnapshots: null,
  ScanInstalls: null,
  ScanLeftovers: null,
  ListApps: null,
  ScanCleanup: null,
};

async function openStorage(options = {}) {
  const h = await openPage({ fixtures: { ...fixtures, ...options.fixtures }, viewport: options.viewport });
  await h.page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Storage' }).click();
  await h.page.getByRole('heading', { name: 'Storage', level: 1 }).waitFor();
  return h;
}

const body = (page) => page.locator('.sg-body');
const suggestArea = (page) => page.locator('.sg-suggest');

async function analyse(page, mount = 'C:') {
  await page.getByLabel('Drive to analyse').selectOption(mount);
  await page.getByRole('button', { name: 'Analyse' }).click();
}

test('a drive root shows its folders with shares and bars, and the suggestions for the drive', async () => {
  const h = await openStorage();
  try {
    const { page } = h;
    await body(page).getByText('Pick a drive and choose Analyse.').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Up one level' }).isDisabled(), true);
    assert.equal(await page.getByRole('button', { name: 'Biggest files here' }).isDisabled(), true);
    const options = await page.getByLabel('Drive to analyse').locator('option').allInnerTexts();
    assert.deepEqual(options, ['C: · 364 GB used of 476 GB', 'D: · 231 GB used of 931 GB']);

    await analyse(page);
    await page.getByText('Total in this folder').waitFor();
    assert.deepEqual(h.calls('AnalyzeFolder'), [['C:\\']]);
    assert.deepEqual(h.calls('GetStorageSuggestions'), [['C:']]);
    assert.equal(await page.locator('.sg-where').innerText(), 'C:\\');
    assert.equal(await page.locator('.sg-where').getAttribute('aria-live'), 'polite');

    const rows = page.locator('.sg-list .sg-row:not(.sg-total)');
    assert.equal(await rows.count(), 4);
    assert.deepEqual(await rows.locator('.sg-name .small').allInnerTexts(), ['82%', '12%', '5.6%', '<0.1%']);
    assert.deepEqual(await rows.locator('.sg-bar i').evaluateAll((els) => els.map((e) => e.dataset.w)), ['100.0', '15.1', '6.8', '1.0']);
    assert.equal(await rows.nth(0).locator('.sg-size').innerText(), '82.0 GB\n123,456 files');
    assert.equal(await rows.nth(2).locator('.sg-size').innerText(), '5.6 GB', 'a file has no file count');
    await page.getByText('User accounts: documents, downloads and app data.').waitFor();
    // A file is plain text; a name with markup characters is shown as it is.
    assert.equal(await page.getByRole('button', { name: 'Open folder pagefile.sys' }).count(), 0);
    assert.equal(await rows.nth(3).locator('.sg-file').innerText(), '📄 <b>odd</b>.txt');

    const panel = suggestArea(page);
    await panel.getByRole('heading', { name: 'Suggestions for C:' }).waitFor();
    assert.equal(
      await panel.locator('.sg-summary').innerText(),
      'Biggest wins first. Acting on the cleanup, move and uninstall items could free up to 45.0 GB. Nothing happens until you choose it.',
    );
    const srows = panel.locator('.sg-srow');
    assert.equal(await srows.count(), 7);
    const look = async (i) => ({
      icon: await srows.nth(i).locator('.sg-icon').innerText(),
      hidden: await srows.nth(i).locator('.sg-icon').getAttribute('aria-hidden'),
      tag: await srows.nth(i).locator('.tag').allInnerTexts(),
      caption: await srows.nth(i).locator('.sg-size .small').innerText(),
      buttons: await srows.nth(i).getByRole('button').allInnerTexts(),
    });
    assert.deepEqual(await look(0), { icon: '🧹', hidden: 'true', tag: ['safe'], caption: 'could free', buttons: ['Open Cleanup'] });
    assert.deepEqual(await look(1), { icon: '📦', hidden: 'true', tag: ['safe'], caption: 'could free', buttons: ['Move to D:', 'Uninstall instead'] });
    assert.deepEqual(await look(2), { icon: '🗑️', hidden: 'true', tag: ['your call'], caption: 'could free', buttons: ['Open Apps'] });
    assert.deepEqual(await look(3), { icon: '🔍', hidden: 'true', tag: ['your call'], caption: 'uses', buttons: ['Show biggest files', 'Show in Explorer'] });
    assert.deepEqual(await look(4), { icon: '🔍', hidden: 'true', tag: ['check first'], caption: 'uses', buttons: [] });
    assert.deepEqual(await look(5), { icon: '📝', hidden: 'true', tag: ['check first'], caption: 'uses', buttons: ['Show in Explorer'] });
    assert.deepEqual(await look(6), { icon: '💡', hidden: 'true', tag: [], caption: 'could free', buttons: [] });

    assert.equal(await page.getByRole('button', { name: 'Up one level' }).isDisabled(), true, 'C:\\ has no parent');
    assert.equal(await page.getByRole('button', { name: 'Biggest files here' }).isDisabled(), false);
    assert.deepEqual(await h.axe('main'), []);
    await h.shot('storage-drive-1100');
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

// From the drive down to ana's folder, where the bytes on disk part from the sizes.
async function openAna(page) {
  await analyse(page);
  await page.getByRole('button', { name: 'Open folder Users' }).click();
  await page.getByRole('button', { name: 'Open folder ana' }).click();
  await page.locator('.sg-where').getByText(ana, { exact: true }).waitFor();
}

// Each row of the list as [name, the line on files online only, the size column].
function trustRows(page) {
  return page.locator('.sg-list .sg-row').evaluateAll((rows) =>
    rows.map((r) => [
      r.querySelector('.sg-name button, .sg-name .sg-file, .sg-total .sg-main > span').innerText,
      r.querySelector('.sg-cloud')?.innerText ?? '',
      r.querySelector('.sg-size').innerText,
    ]),
  );
}

test('the list shows the bytes on disk where they part from the size, and says which folders are mostly online only', async () => {
  const h = await openStorage();
  try {
    const { page } = h;
    await openAna(page);
    assert.deepEqual(await trustRows(page), [
      ['Total in this folder', '', '16.5 GB\n6.5 GB on disk'],
      ['📄 disk.vhdx', '', '8.0 GB\n1.5 GB on disk'],
      ['📁 Documents', '', '4.0 GB\n300 files'],
      ['📁 OneDrive', '☁ 2.1 GB online only (OneDrive)', '2.5 GB\n410 MB on disk\n800 files'],
      ['📁 OneDrive - Contoso', '', '1.0 GB\n614 MB on disk\n50 files'],
      ['📁 Dropbox', '☁ 1.0 GB online only', '1.0 GB\n0 B on disk\n20 files'],
      ['📁 cache', '', '300 KB\n2.0 MB on disk\n500 files'],
    ]);
    // The shares and bars stay by size.
    assert.deepEqual(await page.locator('.sg-list .sg-row:not(.sg-total) .sg-name .small').allInnerTexts(), ['48%', '24%', '15%', '6.1%', '6.1%', '<0.1%']);
    assert.deepEqual(await h.axe('main'), []);
    await page.locator('.sg-list').scrollIntoViewIfNeeded();
    await h.shot('storage-on-disk-1100');

    // A folder mostly online only says so in its total too.
    await page.getByRole('button', { name: 'Open folder OneDrive', exact: true }).click();
    await page.locator('.sg-where').getByText(oneDrive, { exact: true }).waitFor();
    assert.deepEqual(await trustRows(page), [
      ['Total in this folder', '☁ 2.1 GB online only (OneDrive)', '2.5 GB\n410 MB on disk'],
      ['📁 Pictures', '☁ 2.1 GB online only (OneDrive)', '2.1 GB\n0 B on disk\n700 files'],
      ['📄 notes.docx', '', '410 MB'],
    ]);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('the biggest files mark those online only in words, and show a sparse file\'s bytes on disk', async () => {
  const file = (name, size, more = {}) => ({ name, path: `${oneDrive}\\${name}`, size, files: 1, isDir: false, hint: '', allocated: size, cloud: 0, ...more });
  const h = await openStorage({
    fixtures: {
      LargestFiles: { files: [
        file('disk.vhdx', 8 * GiB, { allocated: gib(1.5) }),
        file('holiday.mp4', 3 * GiB, { allocated: 0, cloud: 3 * GiB }),
        file('report.pdf', GiB),
        // A file the back end calls online only though a few of its bytes are here.
        file('draft.docx', 200 * MiB, { allocated: 100 * KiB, cloud: 200 * MiB }),
      ], partial: false },
    },
  });
  try {
    const { page } = h;
    await analyse(page);
    await page.getByRole('button', { name: 'Biggest files here' }).click();
    await page.locator('.sg-where').getByText('Biggest files in C:\\').waitFor();
    const rows = await page.locator('.sg-list .sg-row').evaluateAll((list) =>
      list.map((r) => [r.querySelector('.sg-name').innerText, r.querySelector('.sg-size').innerText]),
    );
    assert.deepEqual(rows, [
      ['📄 disk.vhdx', '8.0 GB\n1.5 GB on disk'],
      ['📄 holiday.mp4\nOnline only', '3.0 GB\n0 B on disk'],
      ['📄 report.pdf', '1.0 GB'],
      ['📄 draft.docx\nOnline only', '200 MB\n100 KB on disk'],
    ]);
    // The badge is words a screen reader reads with the file's name.
    const badge = page.locator('.sg-name .tag').first();
    assert.equal(await badge.evaluate((el) => el.closest('[aria-hidden]')), null);
    assert.equal(await page.getByRole('button', { name: 'Show holiday.mp4 in Explorer' }).count(), 1);
    assert.deepEqual(await h.axe('main'), []);
    await page.locator('.sg-list').scrollIntoViewIfNeeded();
    await h.shot('storage-biggest-online-1100');
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('a sub-folder empties the suggestions; "Up one level" goes back to C:\\ and asks for them again', async () => {
  const h = await openStorage();
  try {
    const { page } = h;
    await analyse(page);
    await suggestArea(page).getByRole('heading', { name: 'Suggestions for C:' }).waitFor();
    await page.getByRole('button', { name: 'Open folder Users' }).click();
    await page.locator('.sg-where').getByText('C:\\Users').waitFor();
    assert.deepEqual(h.calls('AnalyzeFolder'), [['C:\\'], ['C:\\Users']]);
    assert.equal(await suggestArea(page).innerHTML(), '');
    // Both warnings of a partial folder with one unreadable place.
    await page.getByText('This folder is very large, so the scan stopped early. Sizes shown are a lower bound.').waitFor();
    await page.getByText("1 folder couldn't be read (permissions), so they aren't counted.").waitFor();
    assert.equal(await page.getByRole('button', { name: 'Up one level' }).isDisabled(), false);

    await page.getByRole('button', { name: 'Up one level' }).click();
    await suggestArea(page).getByRole('heading', { name: 'Suggestions for C:' }).waitFor();
    assert.deepEqual(h.calls('AnalyzeFolder'), [['C:\\'], ['C:\\Users'], ['C:\\']]);
    assert.deepEqual(h.calls('GetStorageSuggestions'), [['C:'], ['C:']]);
    assert.equal(await page.locator('.sg-where').innerText(), 'C:\\');
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('250 entries list the 200 largest and say so; an empty folder says so', async () => {
  const h = await openStorage({ fixtures: { GetStorageSuggestions: [] } });
  try {
    const { page } = h;
    await analyse(page);
    await suggestArea(page).getByText('Nothing obvious to clean up or move. Open the biggest folders below to look closer.').waitFor();
    h.set('AnalyzeFolder', ([path]) => (path === 'C:\\' ? { ...cRoot, entries: [...cRoot.entries, entry('C:\\', 'Big', 1, true), entry('C:\\', 'Empty', 0, true)] } : folders[path]));
    await analyse(page);
    await page.getByRole('button', { name: 'Open folder Big' }).click();
    await page.getByText('Showing the 200 largest of 250 items.').waitFor();
    assert.equal(await page.locator('.sg-list .sg-row:not(.sg-total)').count(), 200);
    assert.equal(await page.locator('.sg-list .sg-row:not(.sg-total)').last().locator('.sg-file').innerText(), '📄 file199.bin');

    await page.getByRole('button', { name: 'Up one level' }).click();
    await page.getByRole('button', { name: 'Open folder Empty' }).click();
    await page.getByText('This folder is empty.').waitFor();
    await page.getByText("3 folders couldn't be read (permissions), so they aren't counted.").waitFor();
    assert.equal(await page.getByText(/Showing the 200 largest/).count(), 0);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('suggestion buttons: Move to D: opens Move apps; Show biggest files lists files with Back to folders', async () => {
  const h = await openStorage();
  try {
    const { page } = h;
    await analyse(page);
    const panel = suggestArea(page);
    await panel.getByRole('button', { name: 'Show biggest files' }).click();
    await page.locator('.sg-where').getByText('Biggest files in C:\\Users\\ana\\Downloads').waitFor();
    assert.deepEqual(h.calls('LargestFiles'), [['C:\\Users\\ana\\Downloads']]);
    await page.getByText('The scan stopped early, so a bigger file may be missing.').waitFor();
    const rows = page.locator('.sg-list .sg-row');
    assert.equal(await rows.count(), 2);
    assert.equal(await rows.nth(1).locator('.path').getAttribute('title'), largest.files[1].path);
    assert.deepEqual(await rows.locator('.sg-bar i').evaluateAll((els) => els.map((e) => e.dataset.w)), ['100.0', '50.0']);
    await page.getByRole('button', { name: 'Show movie.mkv in Explorer' }).click();
    await h.waitCalls('RevealInExplorer');
    assert.deepEqual(h.calls('RevealInExplorer'), [[largest.files[1].path]]);
    assert.deepEqual(await h.axe('main'), []);
    await h.shot('storage-biggest-1100');

    await page.getByRole('button', { name: 'Back to folders' }).click();
    await page.getByText('Total in this folder').waitFor();
    assert.equal(await page.locator('.sg-where').innerText(), 'C:\\');
    assert.equal(h.calls('AnalyzeFolder').length, 1, 'no new analysis');

    await panel.getByRole('button', { name: 'Show in Explorer' }).first().click();
    await h.waitCalls('RevealInExplorer', 2);
    assert.deepEqual(h.calls('RevealInExplorer')[1], ['C:\\Users\\ana\\Downloads']);

    await panel.getByRole('button', { name: 'Move to D:' }).click();
    await page.getByRole('heading', { name: 'Move apps', level: 1 }).waitFor();
    assert.equal(await page.locator('#views [aria-current="page"]').innerText(), 'Move apps');
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('the other cross-links: Open Cleanup, Uninstall instead, Open Apps', async () => {
  const h = await openStorage();
  try {
    const { page } = h;
    const cases = [['Open Cleanup', 'Cleanup'], ['Uninstall instead', 'Apps'], ['Open Apps', 'Apps']];
    for (const [button, view] of cases) {
      await page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Storage' }).click();
      await analyse(page);
      await suggestArea(page).getByRole('button', { name: button }).click();
      await page.getByRole('heading', { name: view, level: 1 }).waitFor();
      assert.equal(await page.locator('#views [aria-current="page"]').innerText(), view, button);
    }
  } finally {
    await h.close();
  }
});

test('an overtaken suggestion answer is dropped, and so is one for a drive the user left', async () => {
  const answers = [];
  const h = await openStorage({
    fixtures: {
      GetStorageSuggestions: () => {
        const p = pending();
        answers.push(p);
        return p();
      },
    },
  });
  try {
    const { page } = h;
    await analyse(page);
    await page.getByText('Total in this folder').waitFor();
    await suggestArea(page).getByText('Working out what you could clean up or move on C: …').waitFor();
    await analyse(page);
    await h.waitCalls('GetStorageSuggestions', 2);
    answers[1].resolve([suggestionsForC[0]]);
    await suggestArea(page).getByText('Run Cleanup').waitFor();
    answers[0].resolve(suggestionsForC);
    await page.waitForTimeout(300);
    assert.equal(await suggestArea(page).locator('.sg-srow').count(), 1, 'the older answer was dropped');

    // A request still open when a sub-folder is opened never fills the area.
    await analyse(page);
    await h.waitCalls('GetStorageSuggestions', 3);
    await page.getByRole('button', { name: 'Open folder Users' }).click();
    await page.locator('.sg-where').getByText('C:\\Users').waitFor();
    answers[2].reject('advisor failed');
    await page.waitForTimeout(300);
    assert.equal(await suggestArea(page).innerHTML(), '');
    assert.deepEqual(h.errors.filter((e) => !e.startsWith('Failed to load resource')), []);
  } finally {
    await h.close();
  }
});

test('failures: the drive list and an analysis in the body, suggestions in their area, a reveal in a toast', async () => {
  const h = await openStorage({
    fixtures: {
      GetOverview: fail('sign in required'),
      AnalyzeFolder: fail("that folder isn't available"),
    },
  });
  try {
    const { page } = h;
    await body(page).getByText('sign in required').waitFor();
    assert.equal(await page.getByLabel('Drive to analyse').locator('option').count(), 0);
  } finally {
    await h.close();
  }

  const h2 = await openStorage({
    fixtures: { GetStorageSuggestions: fail('<i>advisor</i> broke'), RevealInExplorer: fail('that item no longer exists') },
  });
  try {
    const { page } = h2;
    h2.set('AnalyzeFolder', pending());
    await analyse(page);
    await body(page).getByText('Measuring C:\\ …').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Analyse' }).isDisabled(), true);
    await suggestArea(page).getByText('<i>advisor</i> broke').waitFor();
    h2.set('AnalyzeFolder', ([path]) => folders[path]);
    h2.calls('AnalyzeFolder');
    // The pending analysis never answers; a new one cannot start while busy.
    await page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Storage' }).click();
    await analyse(page);
    await page.getByRole('button', { name: 'Show Windows in Explorer' }).click();
    await page.locator('#toast').getByText('that item no longer exists').waitFor();
    assert.equal(await page.locator('#toast').getAttribute('data-level'), 'err');

    h2.set('AnalyzeFolder', fail("that folder isn't available"));
    await page.getByRole('button', { name: 'Open folder Users' }).click();
    await body(page).locator('.error').getByText("that folder isn't available").waitFor();
    assert.equal(await page.getByRole('button', { name: 'Analyse' }).isDisabled(), false);
    assert.equal(await page.getByRole('button', { name: 'Up one level' }).isDisabled(), true, 'C:\\ is still the held folder');
  } finally {
    await h2.close();
  }
});

test('an analysis that answers after the view was left is dropped', async () => {
  const answer = pending();
  const h = await openStorage({ fixtures: { AnalyzeFolder: answer } });
  try {
    const { page } = h;
    await analyse(page);
    await page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Overview' }).click();
    await page.getByRole('heading', { name: 'Overview', level: 1 }).waitFor();
    answer.resolve(cRoot);
    await page.waitForTimeout(300);
    assert.equal(await page.getByText('Total in this folder').count(), 0);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('720 px wide: folders and suggestions still fit', async () => {
  const h = await openStorage({ viewport: { width: 720, height: 720 } });
  try {
    const { page } = h;
    await analyse(page);
    await suggestArea(page).getByRole('heading', { name: 'Suggestions for C:' }).waitFor();
    await page.getByText('Total in this folder').waitFor();
    const overflow = await page.locator('main').evaluate((m) => m.scrollWidth - m.clientWidth);
    assert.equal(overflow, 0, 'no sideways scrolling');
    assert.deepEqual(await h.axe('main'), []);
    await h.shot('storage-drive-720');
    await page.locator('.sg-list').scrollIntoViewIfNeeded();
    await h.shot('storage-folders-720');
  } finally {
    await h.close();
  }
});

test('480 px wide: the figures on disk, the line on files online only and the switch of the pictures fit', async () => {
  const h = await openStorage({ viewport: { width: 480, height: 800 } });
  try {
    const { page } = h;
    await openAna(page);
    await page.getByRole('radiogroup', { name: 'Draw by' }).waitFor();
    const overflow = await page.locator('main').evaluate((m) => m.scrollWidth - m.clientWidth);
    assert.equal(overflow, 0, 'no sideways scrolling');
    // Each row's size column stays inside the list.
    const list = await page.locator('.sg-list').boundingBox();
    for (const box of await page.locator('.sg-size').evaluateAll((els) => els.map((e) => e.getBoundingClientRect().toJSON()))) {
      assert.ok(box.left >= list.x && box.right <= list.x + list.width, JSON.stringify(box));
    }
    assert.deepEqual(await h.axe('main'), []);
    await page.locator('.sg-pictures').scrollIntoViewIfNeeded();
    await h.shot('storage-pictures-480');
    await page.locator('.sg-cloud').first().scrollIntoViewIfNeeded();
    await h.shot('storage-on-disk-480');
  } finally {
    await h.close();
  }
});
