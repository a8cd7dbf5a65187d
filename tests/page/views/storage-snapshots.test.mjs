// Snapshots in the Storage view with fixtures: what changed since a snapshot
// of the drive a day old or more, each change opening its folder, the
// pictures coloured by growth since a chosen snapshot and back, the list of
// snapshots (take one, compare two, delete one), failures where the view
// shows them, and an overtaken answer dropped.
//   node --test tests/page/views/storage-snapshots.test.mjs
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser, machine, fail, pending } from '../support/harness.mjs';

after(closeBrowser);

const GiB = 1024 ** 3;
// The page's clock; the dates below are read in UTC.
const kNow = new Date('2026-03-02T09:00:00Z');

function snap(id, path, taken, more = {}) {
  return { id, path, taken, total: 100 * GiB, files: 123456, allocated: 100 * GiB, automatic: true, skipped: 0, ...more };
}
// Newest first, as the back end lists them: one of C:\ from this morning, one
// four days old, one of a folder below it taken by hand, and a damaged file.
const today = snap('c-today', 'C:\\', '2026-03-02T07:00:00Z');
const feb27 = snap('c-feb27', 'C:\\', '2026-02-27T12:00:00Z', { total: 96 * GiB, files: 120000 });
const feb20 = snap('ana-feb20', 'C:\\Users\\ana', '2026-02-20T12:00:00Z', { total: 40 * GiB, files: 9000, automatic: false, skipped: 3 });
const damaged = snap('broken', '', '2026-02-10T12:00:00Z', { total: 0, files: 0, allocated: 0, automatic: false, error: 'damaged: the checksum does not match' });
// D: was snapshotted 21 hours ago, less than a day.
const dYesterday = snap('d-recent', 'D:\\', '2026-03-01T12:00:00Z');
const kList = [today, feb27, feb20, damaged];

function change(path, before, after) {
  const kind = before === 0 ? 'new' : after === 0 ? 'gone' : after > before ? 'grew' : 'shrank';
  return { path, before, after, change: after - before, kind };
}
// C:\ since 27 Feb: +5 GiB in all. The clips are part of the Videos' change,
// listed too because their own files changed.
const sinceFeb27 = {
  path: 'C:\\', from: feb27.taken, to: '2026-03-02T09:00:00Z', totalChange: 5 * GiB, fromId: feb27.id, toId: '', omitted: 0,
  changes: [
    change('C:\\Users\\ana\\Videos', 10 * GiB, 15 * GiB),
    change('C:\\Users\\ana\\Videos\\clips', GiB, 3 * GiB),
    change('C:\\Windows\\Temp', 2 * GiB, 0.5 * GiB),
    change('C:\\Games', 0, GiB),
    change('C:\\Users\\ana\\AppData\\Local\\Temp', GiB, 2 * GiB),
    change('C:\\Old <stuff>', 0.5 * GiB, 0),
  ],
};
// Feb 27 against a later snapshot of C:\ (taken `at`), or with no second id
// against C:\ as it is now.
function compareFeb27([from, to], at = today.taken) {
  if (from !== feb27.id) return fail('no such snapshot');
  return to ? { ...sinceFeb27, to: at, toId: to } : sinceFeb27;
}

const dir = (parent, name, size) => ({ name, path: `${parent}\\${name}`.replace('\\\\', '\\'), size, files: 10, isDir: true, hint: '', allocated: size, cloud: 0 });
const file = (parent, name, size) => ({ ...dir(parent, name, size), files: 1, isDir: false });
const folders = {
  'C:\\': { path: 'C:\\', total: 100 * GiB, partial: false, skipped: 0, allocated: 100 * GiB, cloud: 0, entries: [
    dir('C:\\', 'Users', 60 * GiB), dir('C:\\', 'Windows', 20 * GiB), dir('C:\\', 'Program Files', 10 * GiB),
    file('C:\\', 'pagefile.sys', 6 * GiB), dir('C:\\', 'Games', 4 * GiB),
  ] },
  'C:\\Users': { path: 'C:\\Users', total: 60 * GiB, partial: false, skipped: 0, allocated: 60 * GiB, cloud: 0, entries: [
    dir('C:\\Users', 'ana', 55 * GiB), dir('C:\\Users', 'Public', 5 * GiB),
  ] },
  'C:\\Users\\ana': { path: 'C:\\Users\\ana', total: 55 * GiB, partial: false, skipped: 0, allocated: 55 * GiB, cloud: 0, entries: [
    dir('C:\\Users\\ana', 'Videos', 15 * GiB), dir('C:\\Users\\ana', 'Documents', 40 * GiB),
  ] },
  'C:\\Users\\ana\\Videos': { path: 'C:\\Users\\ana\\Videos', total: 15 * GiB, partial: false, skipped: 0, allocated: 15 * GiB, cloud: 0, entries: [file('C:\\Users\\ana\\Videos', 'trip.mkv', 15 * GiB)] },
  'D:\\': { path: 'D:\\', total: 10 * GiB, partial: false, skipped: 0, allocated: 10 * GiB, cloud: 0, entries: [dir('D:\\', 'Backup', 10 * GiB)] },
};
function treeOf(f) {
  const name = f.path.replace(/[\\/]+$/, '').split(/[\\/]/).pop() || f.path;
  return {
    path: f.path, total: f.total, partial: false, skipped: 0, types: [], oldBytes: 0, allocated: f.allocated, cloud: 0,
    tree: { name, size: f.total, files: 10, isDir: true, allocated: f.allocated, children: f.entries.map((e) => ({ name: e.name, size: e.size, files: e.files, isDir: e.isDir, allocated: e.allocated })) },
  };
}

const fixtures = {
  ...machine,
  AnalyzeFolder: ([p]) => folders[p] ?? fail("that folder isn't available"),
  // A drive's root answers the snapshot it kept from this walk: none, one was kept today.
  AnalyzeTree: ([p, options]) => (folders[p] ? { ...treeOf(folders[p]), ...(options?.snapshot ? { snapshot: null } : {}) } : fail("that folder isn't available")),
  GetStorageSuggestions: null,
  RevealInExplorer: null,
  ListSnapshots: kList,
  CompareSnapshots: (args) => compareFeb27(args),
  TakeSnapshot: ([p]) => snap('taken-now', p, '2026-03-02T09:00:00Z', { automatic: false }),
  DeleteSnapshot: null,
};

async function openStorage(more = {}, options = {}) {
  const h = await openPage({ fixtures: { ...fixtures, ...more }, clock: kNow, timezoneId: 'UTC', ...options });
  await h.page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Storage' }).click();
  await h.page.getByRole('heading', { name: 'Storage', level: 1 }).waitFor();
  await h.page.locator('[data-drive] option').first().waitFor({ state: 'attached' });
  return h;
}

async function analyse(page, mount = 'C:') {
  await page.getByLabel('Drive to analyse').selectOption(mount);
  await page.getByRole('button', { name: 'Analyse' }).click();
  await page.getByText('Total in this folder').waitFor();
}

const since = (page) => page.locator('.sg-since');
const snapshotsArea = (page) => page.locator('#sg-snaps');

// Each change row as [kind, path, amounts, openable].
function changeRows(panel) {
  return panel.locator('.sg-chg').evaluateAll((rows) =>
    rows.map((r) => [r.querySelector('.sg-chg-kind').innerText, r.querySelector('.sg-chg-path').textContent, r.querySelector('.sg-chg-amt').innerText, r.querySelector('button') !== null]),
  );
}

test('"What changed" shows for a drive whose snapshot is a day old or more, and not otherwise', async () => {
  const cases = [
    // Compared with this morning's snapshot, which the drive's analysis keeps: no walk.
    { name: 'C: with a snapshot of four days ago and one of today', list: kList, mount: 'C:', shown: true, compared: [[feb27.id, today.id]] },
    { name: 'C: with a snapshot of four days ago only', list: [feb27], mount: 'C:', shown: true, compared: [[feb27.id]] },
    { name: 'D: whose only snapshot is 21 hours old', list: [dYesterday], mount: 'D:', shown: false },
    { name: 'C: with no snapshot at all', list: null, mount: 'C:', shown: false },
    { name: 'C: whose only old snapshot is damaged', list: [today, damaged], mount: 'C:', shown: false },
    { name: 'C: whose only old snapshot is of a folder below the root', list: [feb20], mount: 'C:', shown: false },
  ];
  for (const c of cases) {
    const h = await openStorage({ ListSnapshots: c.list });
    try {
      const { page } = h;
      await h.waitCalls('ListSnapshots');
      await analyse(page, c.mount);
      if (c.shown) {
        const panel = since(page).getByRole('region', { name: 'What changed' });
        await panel.getByText('Since Feb 27: +5.0 GB').waitFor();
        assert.deepEqual(h.calls('CompareSnapshots'), c.compared, c.name);
        assert.deepEqual(await changeRows(panel), [
          ['Grew', 'Open C:\\Users\\ana\\Videos', '+5.0 GB 10.0 GB → 15.0 GB', true],
          ['Grew', 'Open C:\\Users\\ana\\Videos\\clips', '+2.0 GB 1.0 GB → 3.0 GB', true],
          ['Shrank', 'Open C:\\Windows\\Temp', '−1.5 GB 2.0 GB → 512 MB', true],
          ['New', 'Open C:\\Games', '+1.0 GB 0 B → 1.0 GB', true],
          ['Grew', 'Open C:\\Users\\ana\\AppData\\Local\\Temp', '+1.0 GB 1.0 GB → 2.0 GB', true],
          ['Gone', 'C:\\Old <stuff>', '−512 MB 512 MB → 0 B', false],
        ], c.name);
        assert.deepEqual(await h.axe('.sg-since'), []);
        await h.shot('storage-since-1100');
      } else {
        // The pictures are drawn by then, after every answer the view waits for.
        await page.locator('.sg-tm-cell').first().waitFor();
        assert.equal(await since(page).innerHTML(), '', c.name);
        assert.deepEqual(h.calls('CompareSnapshots'), [], c.name);
      }
      assert.deepEqual(h.errors, []);
    } finally {
      await h.close();
    }
  }
});

test('a change opens its folder in the analysis; the panel stays for the drive, and another drive has none', async () => {
  const h = await openStorage();
  try {
    const { page } = h;
    await analyse(page);
    const panel = since(page).getByRole('region', { name: 'What changed' });
    await panel.getByRole('button', { name: 'Open C:\\Users\\ana\\Videos', exact: true }).click();
    await page.locator('.sg-where').getByText('C:\\Users\\ana\\Videos', { exact: true }).waitFor();
    assert.deepEqual(h.calls('AnalyzeFolder').at(-1), ['C:\\Users\\ana\\Videos']);
    assert.deepEqual(h.calls('AnalyzeTree').at(-1), ['C:\\Users\\ana\\Videos', { depth: 1 }], 'no snapshot asked below a root');
    await panel.getByText('Since Feb 27: +5.0 GB').waitFor();
    await panel.getByRole('button', { name: 'Open C:\\Games' }).click();
    await page.locator('.sg-body').getByText("that folder isn't available").waitFor();
    assert.equal(h.calls('CompareSnapshots').length, 1, 'a folder below the root asks nothing again');

    await analyse(page, 'D:');
    assert.equal(await since(page).innerHTML(), '');
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

// Each rectangle as [class of its colour, accessible label, the words after its size].
function cellLooks(page) {
  return page.locator('.sg-tm-cell').evaluateAll((gs) =>
    gs.map((g) => [[...g.classList].find((c) => c.startsWith('sg-tm-') && c !== 'sg-tm-cell'), g.getAttribute('aria-label'), g.querySelector('.sg-tm-size')?.textContent ?? '']),
  );
}

test('the pictures colour by growth since a chosen snapshot, from folder to folder, and back by kind', async () => {
  const h = await openStorage();
  try {
    const { page } = h;
    await analyse(page);
    await page.locator('.sg-tm-cell').first().waitFor();
    const colourBy = page.getByRole('combobox', { name: 'Colour by' });
    // Only the snapshots that hold C:\ are offered, each by its day.
    assert.deepEqual(await colourBy.locator('option').allInnerTexts(), ['Kind of file', 'Growth since Mar 2', 'Growth since Feb 27']);
    assert.equal(await colourBy.inputValue(), 'kind');
    const byKind = await cellLooks(page);
    assert.deepEqual(byKind.map(([c]) => c), ['sg-tm-folder', 'sg-tm-folder', 'sg-tm-folder', 'sg-tm-program', 'sg-tm-folder']);

    await colourBy.selectOption({ label: 'Growth since Feb 27' });
    await page.locator('.sg-tm-grew').first().waitFor();
    // Users holds the changes below it, the clips inside the Videos' counted
    // once; pagefile.sys is a file, which snapshots do not keep.
    assert.deepEqual(await cellLooks(page), [
      ['sg-tm-grew', 'Users, 60.0 GB, folder, +6.0 GB since Feb 27', '60.0 GB · +6.0 GB'],
      ['sg-tm-shrank', 'Windows, 20.0 GB, folder, −1.5 GB since Feb 27', '20.0 GB · −1.5 GB'],
      ['sg-tm-same', 'Program Files, 10.0 GB, folder, unchanged since Feb 27', '10.0 GB · unchanged'],
      ['sg-tm-unknown', 'pagefile.sys, 6.0 GB, not compared', '6.0 GB'],
      ['sg-tm-new', 'Games, 4.0 GB, folder, new since Feb 27', '4.0 GB · new'],
    ]);
    assert.deepEqual(await page.locator('.sg-tm-legend li').allInnerTexts(), ['Grew', 'Shrank', 'New since then', 'Little or no change', 'Files: not compared']);
    assert.equal(await page.evaluate(() => document.activeElement.matches('[data-colour]')), true, 'the redrawn switch keeps the keyboard');
    assert.deepEqual(h.calls('CompareSnapshots'), [[feb27.id, today.id]], 'the comparison of "What changed" serves the colours too');
    assert.deepEqual(await h.axe('.sg-pictures'), []);
    await page.locator('.sg-pictures').scrollIntoViewIfNeeded();
    await h.shot('storage-growth-1100');

    // Kept in a folder below, whose rectangles take their own changes.
    await page.locator('.sg-tm-cell').first().click();
    await page.locator('[aria-current="page"]', { hasText: 'Users' }).waitFor();
    await page.locator('.sg-tm-grew').first().waitFor();
    assert.equal(await colourBy.inputValue(), feb27.id);
    assert.deepEqual((await cellLooks(page)).map(([c, label]) => [c, label]), [
      ['sg-tm-grew', 'ana, 55.0 GB, folder, +6.0 GB since Feb 27'],
      ['sg-tm-same', 'Public, 5.0 GB, folder, unchanged since Feb 27'],
    ]);
    // ana's own snapshot is offered from ana down.
    await page.locator('.sg-tm-cell').first().click();
    await page.locator('[aria-current="page"]', { hasText: 'ana' }).waitFor();
    assert.deepEqual(await colourBy.locator('option').allInnerTexts(), ['Kind of file', 'Growth since Mar 2', 'Growth since Feb 27', 'Growth since Feb 20']);

    await colourBy.selectOption('kind');
    await page.locator('.sg-tm-folder').first().waitFor();
    assert.deepEqual((await cellLooks(page)).map(([c, label]) => [c, label]), [['sg-tm-folder', 'Documents, 40.0 GB, folder'], ['sg-tm-folder', 'Videos, 15.0 GB, folder']]);
    assert.deepEqual(await page.locator('.sg-tm-legend li').allInnerTexts(), ['Folders']);
    // Another drive has no snapshot that holds it: no choice, by kind.
    await analyse(page, 'D:');
    await page.locator('[aria-current="page"]', { hasText: 'D:\\' }).waitFor();
    assert.equal(await colourBy.count(), 0);
    assert.equal(h.calls('CompareSnapshots').length, 1);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('a comparison that left changes unlisted calls a folder none of them reach "little change", not unchanged', async () => {
  const h = await openStorage({ CompareSnapshots: { ...sinceFeb27, omitted: 1234 } });
  try {
    const { page } = h;
    await analyse(page);
    await since(page).getByText('1,234 smaller changes are not listed.').waitFor();
    await page.getByRole('combobox', { name: 'Colour by' }).selectOption({ label: 'Growth since Feb 27' });
    await page.locator('.sg-tm-grew').first().waitFor();
    const [colour, label] = (await cellLooks(page))[2];
    assert.deepEqual([colour, label], ['sg-tm-same', 'Program Files, 10.0 GB, folder, little or no change since Feb 27']);
  } finally {
    await h.close();
  }
});

// Each listed snapshot as [the words on screen, whether it can be chosen for comparing].
function snapshotRows(page) {
  return snapshotsArea(page).locator('.sg-snap').evaluateAll((rows) =>
    rows.map((r) => {
      const hidden = [...r.querySelectorAll('.sr-only')];
      hidden.forEach((el) => (el.hidden = true));
      const words = r.innerText.replace(/\s+/g, ' ').trim();
      hidden.forEach((el) => (el.hidden = false));
      return [words, r.querySelector('input[type="checkbox"]') !== null];
    }),
  );
}

test('the Snapshots list: every snapshot newest first, a damaged one only to delete, and a snapshot taken now', async () => {
  let list = kList;
  const h = await openStorage({
    ListSnapshots: () => list,
    TakeSnapshot: ([p]) => {
      list = [snap('taken-now', p, '2026-03-02T09:00:00Z', { automatic: false }), ...kList];
      return list[0];
    },
  });
  try {
    const { page } = h;
    const toggle = page.getByRole('button', { name: 'Snapshots' });
    assert.equal(await toggle.getAttribute('aria-expanded'), 'false');
    assert.equal(await snapshotsArea(page).isHidden(), true);
    await toggle.click();
    assert.equal(await toggle.getAttribute('aria-expanded'), 'true');
    const list = snapshotsArea(page).getByRole('region', { name: 'Snapshots' });
    await list.locator('.sg-snap').first().waitFor();
    assert.deepEqual(await snapshotRows(page), [
      ['Compare Mar 2, 7:00 AM Automatic C:\\ 100 GB 123,456 files Delete', true],
      ['Compare Feb 27, 12:00 PM Automatic C:\\ 96.0 GB 120,000 files Delete', true],
      ['Compare Feb 20, 12:00 PM Taken by you C:\\Users\\ana 3 places could not be read and count nothing. 40.0 GB 9,000 files Delete', true],
      ['Feb 10, 12:00 PM Damaged This snapshot cannot be read: damaged: the checksum does not match. It can only be deleted. Delete', false],
    ]);
    // Nothing analysed yet: nothing to take.
    const take = list.getByRole('button', { name: 'Take a snapshot now' });
    assert.equal(await take.isDisabled(), true);
    await list.getByText('Analyse a drive or open a folder to take a snapshot of it.').waitFor();

    await analyse(page);
    assert.equal(await take.isDisabled(), false);
    assert.equal(await take.getAttribute('aria-describedby'), 'sg-snaps-of');
    assert.equal(await list.locator('#sg-snaps-of').textContent(), 'of C:\\');
    await take.click();
    await page.locator('#toast').getByText('Snapshot of C:\\ kept.').waitFor();
    assert.deepEqual(h.calls('TakeSnapshot'), [['C:\\']]);
    await list.getByText('Taken by you').first().waitFor();
    assert.equal((await snapshotRows(page))[0][0], 'Compare Mar 2, 9:00 AM Taken by you C:\\ 100 GB 123,456 files Delete');
    assert.equal(await page.evaluate(() => document.activeElement.matches('[data-take]')), true, 'the keyboard stays on the button');
    assert.deepEqual(await h.axe('#sg-snaps'), []);
    await h.shot('storage-snapshots-1100');
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('comparing two: only two of one folder, older first, the changes opening their folders', async () => {
  const h = await openStorage();
  try {
    const { page } = h;
    await page.getByRole('button', { name: 'Snapshots' }).click();
    const area = snapshotsArea(page);
    await area.locator('.sg-snap').first().waitFor();
    const compare = area.getByRole('button', { name: 'Compare the two chosen' });
    const pick = (i) => area.locator('.sg-snap input[type="checkbox"]').nth(i);
    const hint = area.locator('[aria-live="polite"]');
    assert.equal(await compare.isDisabled(), true);
    assert.equal(await hint.innerText(), 'Choose two snapshots of one folder to see what changed between them.');
    await pick(1).check();
    assert.equal(await hint.innerText(), 'Choose one more.');
    await pick(2).check();
    assert.equal(await hint.innerText(), 'These two are of different folders: choose two of the same folder.');
    assert.equal(await compare.isDisabled(), true);
    assert.equal(await pick(0).isDisabled(), true, 'no third while two are chosen');
    await pick(2).uncheck();
    // The newer chosen last: still compared older first.
    await pick(0).check();
    assert.equal(await hint.innerText(), '');
    await compare.click();
    const panel = area.getByRole('region', { name: /^What changed between/ });
    await panel.getByText('C:\\: +5.0 GB').waitFor();
    assert.deepEqual(h.calls('CompareSnapshots'), [[feb27.id, today.id]]);
    assert.equal(await panel.getByRole('heading').innerText(), 'What changed between Feb 27, 12:00 PM and Mar 2, 7:00 AM');
    assert.equal(await page.evaluate(() => document.activeElement.matches('[data-changes="pair"]')), true, 'the keyboard goes to the answer');
    assert.equal((await changeRows(panel)).length, 6);
    assert.deepEqual(await h.axe('#sg-snaps'), []);
    await h.shot('storage-compare-1100');

    await panel.getByRole('button', { name: 'Open C:\\Windows\\Temp' }).click();
    await h.waitCalls('AnalyzeFolder');
    assert.deepEqual(h.calls('AnalyzeFolder'), [['C:\\Windows\\Temp']]);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('deleting asks first; declining changes nothing, agreeing deletes and lists again', async () => {
  let list = kList;
  const h = await openStorage({ ListSnapshots: () => list, DeleteSnapshot: ([id]) => void (list = list.filter((s) => s.id !== id)) });
  try {
    const { page } = h;
    await page.getByRole('button', { name: 'Snapshots' }).click();
    const area = snapshotsArea(page);
    await area.locator('.sg-snap').first().waitFor();
    const questions = [];
    page.once('dialog', (d) => {
      questions.push(d.message());
      void d.dismiss();
    });
    await area.getByRole('button', { name: 'Delete the snapshot of C:\\Users\\ana taken Feb 20, 12:00 PM' }).click();
    assert.deepEqual(questions, ['Delete the snapshot of C:\\Users\\ana taken Feb 20, 12:00 PM? What changed since then can no longer be shown.']);
    assert.deepEqual(h.calls('DeleteSnapshot'), []);
    assert.equal(await area.locator('.sg-snap').count(), 4);

    page.once('dialog', (d) => {
      questions.push(d.message());
      void d.accept();
    });
    await area.getByRole('button', { name: 'Delete the damaged snapshot file of Feb 10, 12:00 PM' }).click();
    await h.waitCalls('DeleteSnapshot');
    assert.deepEqual(h.calls('DeleteSnapshot'), [[damaged.id]]);
    await page.waitForFunction(() => document.querySelectorAll('.sg-snap').length === 3);
    assert.equal(await area.getByText('Damaged').count(), 0);
    assert.equal(await page.evaluate(() => document.activeElement.matches('[data-delete]')), true, 'the keyboard goes on from the row that took its place');
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('the walk of a drive\'s root asks for the day\'s snapshot, and lists the one it kept', async () => {
  let list = kList;
  const h = await openStorage({
    ListSnapshots: () => list,
    AnalyzeTree: ([p, options]) => {
      if (!options?.snapshot) return treeOf(folders[p]);
      list = [snap('auto-new', p, '2026-03-02T09:00:00Z'), ...kList];
      return { ...treeOf(folders[p]), snapshot: 'auto-new' };
    },
  });
  try {
    const { page } = h;
    await page.getByRole('button', { name: 'Snapshots' }).click();
    await snapshotsArea(page).locator('.sg-snap').first().waitFor();
    await analyse(page);
    assert.deepEqual(h.calls('AnalyzeTree'), [['C:\\', { depth: 1, snapshot: true }]]);
    await h.waitCalls('ListSnapshots', 2);
    await page.waitForFunction(() => document.querySelectorAll('.sg-snap').length === 5);
    assert.equal((await snapshotRows(page))[0][0], 'Compare Mar 2, 9:00 AM Automatic C:\\ 100 GB 123,456 files Delete');
    // Since still compares with the snapshot a day old or more, against the one just kept.
    await since(page).getByText('Since Feb 27: +5.0 GB').waitFor();
    assert.deepEqual(h.calls('CompareSnapshots'), [[feb27.id, 'auto-new']]);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('a suggestion about a folder that grew opens it here', async () => {
  const grew = { id: 'grew:C:\\Users\\ana\\Videos', title: 'Videos grew since Feb 27', detail: 'It holds 5.0 GB more than it did.', size: 5 * GiB, action: 'review', view: 'storage', path: 'C:\\Users\\ana\\Videos', dest: '', safety: 'review' };
  const h = await openStorage({ GetStorageSuggestions: [grew] });
  try {
    const { page } = h;
    await analyse(page);
    const row = page.locator('.sg-suggest .sg-srow');
    await row.waitFor();
    assert.equal(await row.locator('.sg-icon').innerText(), '📈');
    assert.equal(await row.locator('.sg-size .small').innerText(), 'grew by');
    assert.deepEqual(await row.getByRole('button').allInnerTexts(), ['Open in Storage']);
    await row.getByRole('button', { name: 'Open in Storage' }).click();
    await page.locator('.sg-where').getByText('C:\\Users\\ana\\Videos', { exact: true }).waitFor();
    assert.deepEqual(h.calls('AnalyzeFolder'), [['C:\\'], ['C:\\Users\\ana\\Videos']]);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('failures: the list in its area; a comparison in its panel and in the pictures; taking and deleting in a toast', async () => {
  const h = await openStorage({ ListSnapshots: fail('sign in required') });
  try {
    const { page } = h;
    await page.getByRole('button', { name: 'Snapshots' }).click();
    await snapshotsArea(page).locator('.error').getByText('sign in required').waitFor();
    await analyse(page);
    await page.locator('.sg-tm-cell').first().waitFor();
    assert.equal(await since(page).innerHTML(), '');
  } finally {
    await h.close();
  }

  const h2 = await openStorage({
    CompareSnapshots: fail('the snapshot file is damaged'),
    TakeSnapshot: fail('<b>disk</b> full'),
    DeleteSnapshot: fail('no snapshot with that id'),
  });
  try {
    const { page } = h2;
    await analyse(page);
    await since(page).getByRole('region', { name: 'What changed' }).locator('.error').getByText('the snapshot file is damaged').waitFor();
    // The pictures stay by kind, saying why.
    await page.getByRole('combobox', { name: 'Colour by' }).selectOption({ label: 'Growth since Mar 2' });
    await h2.waitCalls('CompareSnapshots', 2);
    await page.locator('.sg-pictures .error').getByText('the snapshot file is damaged').waitFor();
    assert.equal(await page.locator('.sg-tm-cell.sg-tm-folder').count(), 4);

    await page.getByRole('button', { name: 'Snapshots' }).click();
    const area = snapshotsArea(page);
    await area.locator('.sg-snap input[type="checkbox"]').nth(0).check();
    await area.locator('.sg-snap input[type="checkbox"]').nth(1).check();
    await area.getByRole('button', { name: 'Compare the two chosen' }).click();
    await area.getByRole('region', { name: /^What changed between/ }).locator('.error').getByText('the snapshot file is damaged').waitFor();
    assert.equal(await area.getByRole('button', { name: 'Compare the two chosen' }).isDisabled(), false, 'ready for another try');

    const toast = page.locator('#toast');
    await area.getByRole('button', { name: 'Take a snapshot now' }).click();
    await toast.getByText('<b>disk</b> full').waitFor();
    assert.equal(await toast.getAttribute('data-level'), 'err');
    page.once('dialog', (d) => void d.accept());
    await area.getByRole('button', { name: /^Delete the damaged snapshot/ }).click();
    await toast.getByText('no snapshot with that id').waitFor();
    assert.equal(await toast.getAttribute('data-level'), 'err');
    assert.equal(await area.locator('.sg-snap').count(), 4, 'the list stays');
    assert.equal(await area.getByRole('button', { name: 'Take a snapshot now' }).isDisabled(), false);
    assert.deepEqual(h2.errors, []);
  } finally {
    await h2.close();
  }
});

test('an overtaken comparison is dropped, and so is one that answers after the view was left', async () => {
  const answers = [];
  const h = await openStorage({
    CompareSnapshots: () => {
      const p = pending();
      answers.push(p);
      return p();
    },
  });
  try {
    const { page } = h;
    await analyse(page);
    const panel = since(page).getByRole('region', { name: 'What changed' });
    await panel.getByText('Since Feb 27: working out what changed in C:\\ …').waitFor();
    // Analysing the drive again asks again.
    await analyse(page);
    await h.waitCalls('CompareSnapshots', 2);
    answers[1].resolve(sinceFeb27);
    await panel.getByText('Since Feb 27: +5.0 GB').waitFor();
    answers[0].resolve({ ...sinceFeb27, totalChange: 9 * GiB, changes: null });
    await page.waitForTimeout(300);
    assert.equal(await panel.locator('.sg-chg-line').innerText(), 'Since Feb 27: +5.0 GB', 'the older answer was dropped');
    assert.equal(await panel.locator('.sg-chg').count(), 6);

    await analyse(page);
    await h.waitCalls('CompareSnapshots', 3);
    await page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Overview' }).click();
    await page.getByRole('heading', { name: 'Overview', level: 1 }).waitFor();
    answers[2].resolve(sinceFeb27);
    await page.waitForTimeout(300);
    assert.equal(await page.getByText('What changed').count(), 0);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('480 px wide, light and dark: what changed, the list compared and the growth colours fit and pass axe', async () => {
  for (const colorScheme of ['light', 'dark']) {
    const h = await openStorage(
      { GetPrefs: { ...machine.GetPrefs, appearance: 'system' } },
      { viewport: { width: 480, height: 800 }, colorScheme, reducedMotion: 'reduce' },
    );
    try {
      const { page } = h;
      await analyse(page);
      await since(page).getByText('Since Feb 27: +5.0 GB').waitFor();
      await page.getByRole('combobox', { name: 'Colour by' }).selectOption({ label: 'Growth since Feb 27' });
      await page.locator('.sg-tm-grew').first().waitFor();
      await page.getByRole('button', { name: 'Snapshots' }).click();
      const area = snapshotsArea(page);
      await area.locator('.sg-snap input[type="checkbox"]').nth(0).check();
      await area.locator('.sg-snap input[type="checkbox"]').nth(1).check();
      await area.getByRole('button', { name: 'Compare the two chosen' }).click();
      await area.locator('[data-changes="pair"] .sg-chg').first().waitFor();
      assert.equal(await page.evaluate(() => document.documentElement.matches('[data-theme="system"]')), true);
      assert.equal(await page.locator('main').evaluate((m) => m.scrollWidth - m.clientWidth), 0, `${colorScheme}: no sideways scrolling`);
      // Each change row and snapshot row stays inside its panel.
      for (const panel of await page.locator('.sg-changes, .sg-snaps-panel').all()) {
        const frame = await panel.boundingBox();
        const boxes = await panel.locator('.sg-chg > *, .sg-snap > *').evaluateAll((els) => els.map((e) => e.getBoundingClientRect().toJSON()));
        for (const box of boxes) assert.ok(box.left >= frame.x - 0.5 && box.right <= frame.x + frame.width + 0.5, `${colorScheme}: ${JSON.stringify(box)}`);
      }
      assert.deepEqual(await h.axe('main'), [], colorScheme);
      await page.locator('#main').evaluate((m) => void (m.scrollTop = 0));
      await h.shot(`storage-snapshots-480-${colorScheme}`);
      await since(page).scrollIntoViewIfNeeded();
      await h.shot(`storage-since-480-${colorScheme}`);
      await page.locator('.sg-tm').scrollIntoViewIfNeeded();
      await h.shot(`storage-growth-480-${colorScheme}`);
      assert.deepEqual(h.errors, []);
    } finally {
      await h.close();
    }
  }
});

test('the list and a comparison that answer while a folder is being drawn leave its spinner alone', async () => {
  const list = pending();
  const comparison = pending();
  const tree = pending();
  const h = await openStorage({ ListSnapshots: list, CompareSnapshots: comparison });
  try {
    const { page } = h;
    await analyse(page);
    await page.locator('.sg-tm-cell').first().waitFor();
    h.set('AnalyzeTree', tree);
    await page.getByRole('button', { name: 'Open folder Users' }).click();
    const drawing = page.locator('.sg-pics').getByText('Drawing what fills C:\\Users …');
    await drawing.waitFor();
    list.resolve(kList);
    await h.waitCalls('CompareSnapshots');
    comparison.resolve(sinceFeb27);
    await since(page).getByText('Since Feb 27: +5.0 GB').waitFor();
    assert.equal(await drawing.count(), 1, 'no older picture drawn over it');
    tree.resolve(treeOf(folders['C:\\Users']));
    await page.locator('[aria-current="page"]', { hasText: 'Users' }).waitFor();
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('a long list of changes shows the largest first and the rest on asking, the keyboard going on at the first one added', async () => {
  const many = Array.from({ length: 10 }, (_, i) => change(`C:\\Users\\ana\\folder ${i}`, GiB, GiB + (10 - i) * 1024 ** 2));
  const h = await openStorage({ CompareSnapshots: { ...sinceFeb27, changes: many } });
  try {
    const { page } = h;
    await analyse(page);
    const panel = since(page).getByRole('region', { name: 'What changed' });
    await panel.locator('.sg-chg').first().waitFor();
    assert.equal(await panel.locator('.sg-chg').count(), 8);
    await panel.getByRole('button', { name: 'Show all 10 changes' }).click();
    await page.waitForFunction(() => document.querySelectorAll('.sg-since .sg-chg').length === 10);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Open C:\\Users\\ana\\folder 8');
    assert.equal(await panel.getByRole('button', { name: /^Show all/ }).count(), 0);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});
