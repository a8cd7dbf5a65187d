// The Move apps view with fixtures: destinations, the action cell, progress,
// leftovers and one action at a time.
//   node --test tests/page/views/move.test.mjs
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser, machine, fail, pending } from '../support/harness.mjs';

after(closeBrowser);

const GB = 1000 * 1024 ** 2;
const GiB = 1024 ** 3;
const disk = (mount, free, total = 1000 * GB) => ({ mount, fsType: 'NTFS', total, free, usedPercent: 100 * (1 - free / total) });
const overview = (disks) => ({ ...machine.GetOverview, system: { ...machine.GetOverview.system, disks } });
const threeDrives = overview([disk('C:', 500 * GB), disk('D:', 100 * GB), disk('E:', 200 * GB)]);

const install = (name, path, extra = {}) => ({
  name, publisher: '', path, drive: path.slice(0, 2), size: 2 * GiB, movable: true, reason: '', movedTo: '', broken: false, ...extra,
});
const installs = [
  install('Big Game', 'C:\\Games\\Big Game', { publisher: 'Studio & Co', size: 40 * GiB }),
  install('Editor', 'E:\\Apps\\Editor', { publisher: 'Edit Inc' }),
  install('Moved Tool', 'C:\\Program Files\\Moved Tool', { movedTo: 'D:\\Moved Programs\\Moved Tool', size: GiB }),
  install('Lost Tool', 'C:\\Program Files\\Lost Tool', { movedTo: 'F:\\Moved Programs\\Lost Tool', broken: true, size: 0 }),
  install('Guard VPN', 'C:\\Program Files\\Guard VPN', { movable: false, reason: 'Security, VPN or driver software. Moving it can break protection or hardware', size: 0 }),
];
const leftovers = [
  { path: 'D:\\Moved Programs\\Old Copy', drive: 'D:', size: 3 * GiB },
  { path: 'E:\\Moved Programs\\Half <copy>', drive: 'E:', size: GiB },
];

async function openMove(fixtures = {}, viewport) {
  const h = await openPage({
    fixtures: {
      ...machine,
      GetOverview: threeDrives,
      ScanInstalls: installs,
      ScanLeftovers: leftovers,
      MoveInstall: { dest: 'E:\\Moved Programs\\Big Game', bytes: 40 * GiB },
      MoveInstallBack: { dest: 'C:\\Program Files\\Moved Tool', bytes: GiB },
      DeleteLeftover: null,
      ...fixtures,
    },
    viewport,
  });
  await h.page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Move apps' }).click();
  await h.page.getByRole('heading', { name: 'Move apps', level: 1 }).waitFor();
  return h;
}

const rows = (page) => page.locator('.mv-table tbody tr');
// What a sighted user reads in the action cells (the program's name is there for screen readers only).
const actions = (page) =>
  page.locator('.mv-table tbody tr td.dk-act').evaluateAll((cells) =>
    cells.map((c) => {
      const copy = c.cloneNode(true);
      copy.querySelectorAll('.sr-only').forEach((s) => s.remove());
      return copy.textContent.replace(/\s+/g, ' ').trim();
    }),
  );

test('the destination defaults to the drive with most free space that is not C:, and the action cell in its four cases', async () => {
  const h = await openMove();
  try {
    const { page } = h;
    await page.locator('.mv-table').waitFor();
    assert.deepEqual([h.calls('GetOverview').length > 0, h.calls('ScanInstalls').length, h.calls('ScanLeftovers').length], [true, 1, 1]);
    const dest = page.getByLabel('Move to');
    assert.equal(await dest.inputValue(), 'E:');
    assert.deepEqual(await dest.locator('option').allInnerTexts(), ['C: · 488 GB free', 'D: · 97.7 GB free', 'E: · 195 GB free']);
    assert.deepEqual(await actions(page), [
      'Move to E:',
      'Already on this drive',
      'Move back',
      'Drive F: is missing. Reconnect it to use or move back.',
      'Security, VPN or driver software. Moving it can break protection or hardware',
    ]);
    assert.equal(await rows(page).nth(2).locator('.tag').innerText(), 'moved to D:');
    assert.equal(await rows(page).nth(3).locator('.tag').innerText(), 'target missing');
    assert.equal(await rows(page).nth(0).locator('.path').innerText(), 'Studio & Co · C:\\Games\\Big Game');
    assert.equal(await rows(page).nth(2).locator('.path').innerText(), 'C:\\Program Files\\Moved Tool', 'no publisher, no separator');
    assert.equal(await rows(page).nth(0).locator('.path').getAttribute('title'), 'C:\\Games\\Big Game');
    assert.equal(await page.getByRole('button', { name: 'Move Big Game to E:' }).count(), 1);
    assert.equal(await page.getByRole('columnheader', { name: 'Drive' }).isVisible(), true);

    // Leftovers: the total and one row each.
    const left = page.locator('.mv-left');
    assert.match(await left.locator('.notice').innerText(), /^Leftover copies \(4\.0 GB\)\nThese folders were left on another drive/);
    assert.deepEqual(await left.locator('tbody td.path').allInnerTexts(), ['D:\\Moved Programs\\Old Copy', 'E:\\Moved Programs\\Half <copy>']);

    // Another destination re-renders without a call; a rescan keeps the choice.
    await dest.selectOption('D:');
    assert.deepEqual(await actions(page).then((a) => a.slice(0, 2)), ['Move to D:', 'Move to D:']);
    await page.getByRole('button', { name: 'Rescan' }).click();
    await h.waitCalls('ScanInstalls', 2);
    await page.locator('.mv-table').waitFor();
    assert.equal(await dest.inputValue(), 'D:');

    await page.getByRole('searchbox').fill('edit INC');
    assert.deepEqual(await rows(page).locator('b').allInnerTexts(), ['Editor']);
    await page.getByRole('searchbox').fill('zzz');
    await page.getByText('No large programs found.').waitFor();
    await page.getByRole('searchbox').fill('');

    assert.deepEqual(await h.axe('main'), []);
    await h.shot('move-1100');
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('a move shows its progress with the stage label, blocks every button, and reports the warning as err', async () => {
  const running = pending();
  const h = await openMove({ MoveInstall: running });
  try {
    const { page } = h;
    await page.locator('.mv-table').waitFor();
    let question = '';
    page.once('dialog', (d) => {
      question = d.message();
      void d.accept();
    });
    await page.getByRole('button', { name: 'Move Big Game to E:' }).click();
    await h.waitCalls('MoveInstall');
    assert.equal(
      question,
      'Move Big Game (40.0 GB) to E:?\nMake sure it is closed. Keep the destination drive connected while you use it. This can take several minutes, and you can move it back later.',
    );
    assert.deepEqual(h.calls('MoveInstall'), [['C:\\Games\\Big Game', 'E:']]);
    for (const b of await page.locator('.mv-table button, .mv-left button').all()) assert.equal(await b.isDisabled(), true);

    h.emit('move:progress', { name: 'Big Game', stage: 'copying', percent: 41.6 });
    const progress = page.locator('.mv-progress');
    await progress.getByText('Copying 42%').waitFor();
    assert.equal(await progress.locator('b').innerText(), 'Big Game');
    assert.equal(await progress.locator('.bar i').getAttribute('data-w'), '41.6');
    h.emit('move:progress', { name: 'Big Game', stage: 'switching', percent: 96 });
    await progress.getByText('Linking the old location…').waitFor();
    assert.deepEqual(await h.axe('main'), []);
    await h.shot('move-progress-1100');

    // Clicks are ignored while the move runs.
    await page.getByRole('button', { name: 'Rescan' }).click();
    assert.equal(h.calls('ScanInstalls').length, 1);

    running.resolve({ dest: 'E:\\Moved Programs\\Big Game', bytes: 40 * GiB, warning: 'Moved, but part of the old copy couldn\'t be deleted. Remove C:\\Games\\Big Game.corvane-old yourself to free the space.' });
    await page
      .locator('#toast')
      .getByText("Moved Big Game: freed 40.0 GB. Moved, but part of the old copy couldn't be deleted. Remove C:\\Games\\Big Game.corvane-old yourself to free the space.")
      .waitFor();
    assert.equal(await page.locator('#toast').getAttribute('data-level'), 'err');
    await h.waitCalls('ScanInstalls', 2);
    await h.waitCalls('ScanLeftovers', 2);
    assert.equal(await progress.innerHTML(), '');
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('move back and a failed move: ok toast with the bytes, err toast with the message, both reload', async () => {
  const h = await openMove({ MoveInstall: fail('another move is already in progress') });
  try {
    const { page } = h;
    await page.locator('.mv-table').waitFor();
    let question = '';
    page.once('dialog', (d) => {
      question = d.message();
      void d.accept();
    });
    await page.getByRole('button', { name: 'Move Moved Tool back' }).click();
    await page.locator('#toast').getByText('Moved back Moved Tool: freed 1.0 GB').waitFor();
    assert.equal(question, 'Move Moved Tool back to C:? Make sure it is closed.');
    assert.deepEqual(h.calls('MoveInstallBack'), [['C:\\Program Files\\Moved Tool']]);
    assert.equal(await page.locator('#toast').getAttribute('data-level'), 'ok');
    await h.waitCalls('ScanInstalls', 2);

    await page.locator('.mv-table').waitFor();
    page.once('dialog', (d) => void d.accept());
    await page.getByRole('button', { name: 'Move Big Game to E:' }).click();
    await page.locator('#toast').getByText('another move is already in progress').waitFor();
    assert.equal(await page.locator('#toast').getAttribute('data-level'), 'err');
    await h.waitCalls('ScanInstalls', 3);
  } finally {
    await h.close();
  }
});

test('deleting a leftover asks with its path and size; declining calls nothing', async () => {
  const h = await openMove();
  try {
    const { page } = h;
    await page.locator('.mv-left').waitFor();
    let question = '';
    page.once('dialog', (d) => {
      question = d.message();
      void d.dismiss();
    });
    await page.getByRole('button', { name: 'Delete D:\\Moved Programs\\Old Copy' }).click();
    await page.waitForTimeout(200);
    assert.equal(question, "Permanently delete D:\\Moved Programs\\Old Copy (3.0 GB)? This can't be undone.");
    assert.deepEqual(h.calls('DeleteLeftover'), []);
    assert.equal(h.calls('ScanLeftovers').length, 1);

    h.set('ScanLeftovers', leftovers.slice(1));
    page.once('dialog', (d) => void d.accept());
    await page.getByRole('button', { name: 'Delete D:\\Moved Programs\\Old Copy' }).click();
    await page.locator('#toast').getByText('Deleted D:\\Moved Programs\\Old Copy').waitFor();
    assert.deepEqual(h.calls('DeleteLeftover'), [['D:\\Moved Programs\\Old Copy']]);
    await page.locator('.mv-left .notice').getByText('Leftover copies (1.0 GB)').waitFor();
  } finally {
    await h.close();
  }
});

test('with only drive C: the one-drive panel shows and no leftovers', async () => {
  const h = await openMove({ GetOverview: overview([disk('C:', 500 * GB)]), IsAdmin: false });
  try {
    const { page } = h;
    await page
      .getByText('Only one drive with a drive letter was found. Connect a second drive, or give an existing partition a letter in Disk Management, to move programs.')
      .waitFor();
    assert.equal(await page.locator('.mv-table').count(), 0);
    assert.equal(await page.locator('.mv-leftovers').innerHTML(), '');
    await page.getByText('Programs in Program Files need the app to run as administrator.').waitFor();
    assert.deepEqual(await h.axe('main'), []);
  } finally {
    await h.close();
  }
});

test('a failed scan shows its message in the body', async () => {
  const h = await openMove({ ScanLeftovers: fail('sign in required') });
  try {
    const { page } = h;
    await page.locator('.mv-body .error').getByText('sign in required').waitFor();
    assert.equal(await page.locator('.mv-admin').innerText(), '', 'an admin gets no note');
  } finally {
    await h.close();
  }
});

test('720 px wide: the Drive column is hidden', async () => {
  const h = await openMove({}, { width: 720, height: 720 });
  try {
    const { page } = h;
    await page.locator('.mv-table').waitFor();
    assert.equal(await page.getByRole('columnheader', { name: 'Drive' }).isVisible(), false);
    assert.equal(await page.locator('.mv-table tbody td.mv-drive').first().isVisible(), false);
    assert.deepEqual(await h.axe('main'), []);
    await h.shot('move-720');
    await page.locator('.mv-table').scrollIntoViewIfNeeded();
    await h.shot('move-list-720');
  } finally {
    await h.close();
  }
});
