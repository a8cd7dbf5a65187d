// The Cleanup view with fixtures: preselection, ticking, the Recycle Bin
// question, the summary toast, failures and the other-account notice.
//   node --test tests/page/views/cleanup.test.mjs
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser, machine, fail, pending } from '../support/harness.mjs';

after(closeBrowser);

const MB = 1024 * 1024;
const target = (id, name, bytes, files, extra = {}) => ({
  id, name, description: `What ${name} holds.`, requiresAdmin: false, available: true, bytes, files, ...extra,
});

// As the back end sends them: largest first.
const kScan = [
  target('recycle-bin', 'Recycle Bin', 2048 * MB, 14, { description: 'Empties the Recycle Bin on all drives. This cannot be undone.' }),
  target('user-temp', 'Your temp files', 1024 * MB, 1234),
  target('chrome-cache', 'Chrome cache', 512 * MB, 80),
  target('crash-dumps', 'Crash dumps', 0, 0),
  target('windows-temp', 'Windows temp files', 0, 0, { requiresAdmin: true, available: false, error: 'needs admin rights' }),
  target('wu-cache', 'Windows Update downloads', 0, 0, {
    requiresAdmin: true, available: false, error: 'Windows is waiting for a restart to finish updating. Restart first, then clean this',
  }),
];

async function open(fixtures = {}) {
  const h = await openPage({ fixtures: { ...machine, ScanCleanup: kScan, RunCleanup: null, GetCleanupKeep: [], ...fixtures }, clock: true });
  await h.page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Cleanup' }).click();
  await h.page.getByRole('heading', { name: 'Cleanup' }).waitFor();
  return h;
}

async function ready(h) {
  await h.page.locator('.cl-row').first().waitFor();
}

async function axe(h) {
  await h.page.waitForTimeout(400);
  return h.axe();
}

const box = (page, id) => page.locator(`input[data-id="${id}"]`);
const row = (page, id) => page.locator('.cl-row', { has: box(page, id) });
const ticked = (page) => page.locator('.cl-row input:checked').evaluateAll((list) => list.map((i) => i.dataset.id));
const total = (page) => page.locator('.cl-total').innerText();
const cleanButton = (page) => page.getByRole('button', { name: 'Clean selected' });
const toast = async (page) => ({ text: await page.locator('#toast').innerText(), level: await page.locator('#toast').getAttribute('data-level') });

test('a scan ticks what is worth cleaning, never the Recycle Bin, and shows unavailable targets faded', async () => {
  const scan = pending();
  const h = await open({ ScanCleanup: scan });
  try {
    const { page } = h;
    await page.locator('.cl-body').getByText('Scanning…').waitFor();
    scan.resolve(kScan);
    await ready(h);
    assert.deepEqual(await ticked(page), ['user-temp', 'chrome-cache']);
    assert.equal(await total(page), '1.5 GB');
    assert.equal(await cleanButton(page).isEnabled(), true);

    assert.equal(await row(page, 'recycle-bin').locator('.cl-size b').innerText(), '2.0 GB');
    assert.match(await row(page, 'user-temp').locator('.cl-size').innerText(), /1[,.\u00a0\u202f ]?234 items/);
    const admin = row(page, 'windows-temp');
    assert.equal(await admin.getAttribute('class'), 'cl-row off');
    assert.equal(await admin.locator('.cl-size').innerText(), '—');
    assert.equal(await admin.locator('.tag').innerText(), 'admin');
    assert.equal(await admin.locator('.cl-err').getAttribute('class'), 'cl-err small muted');
    assert.equal(await box(page, 'windows-temp').isDisabled(), true);
    await admin.locator('.cl-desc').click({ force: true });
    assert.equal(await box(page, 'windows-temp').isChecked(), false, 'an unavailable target cannot be ticked');
    assert.equal(await row(page, 'wu-cache').locator('.cl-err').innerText(),
      'Windows is waiting for a restart to finish updating. Restart first, then clean this');
    assert.deepEqual(await axe(h), []);
    await h.shot('cleanup');
  } finally {
    await h.close();
  }
});

test('ticking anywhere on a row updates the total and the button in place', async () => {
  const h = await open();
  try {
    const { page } = h;
    await ready(h);
    await page.locator('.cl-list').evaluate((el) => { el.dataset.marker = 'same'; });
    await row(page, 'crash-dumps').locator('.cl-desc').click();
    assert.deepEqual(await ticked(page), ['user-temp', 'chrome-cache', 'crash-dumps']);
    assert.equal(await total(page), '1.5 GB');
    await row(page, 'user-temp').locator('.cl-name b').click();
    assert.equal(await total(page), '512 MB');
    await box(page, 'chrome-cache').click();
    await box(page, 'crash-dumps').click();
    assert.equal(await total(page), '0 B');
    assert.equal(await cleanButton(page).isDisabled(), true, 'nothing selected');
    await row(page, 'recycle-bin').click();
    assert.equal(await total(page), '2.0 GB');
    assert.equal(await cleanButton(page).isEnabled(), true);
    assert.equal(await page.locator('.cl-list').getAttribute('data-marker'), 'same', 'no full re-render');
    assert.equal(h.calls('ScanCleanup').length, 1);
  } finally {
    await h.close();
  }
});

test('the Recycle Bin question comes first, and declining it cancels the whole clean', async () => {
  const h = await open();
  try {
    const { page } = h;
    await ready(h);
    await row(page, 'recycle-bin').click();
    let question = '';
    page.once('dialog', (d) => {
      question = d.message();
      d.dismiss();
    });
    await cleanButton(page).click();
    await new Promise((r) => setTimeout(r, 150));
    assert.equal(question, "Empty the Recycle Bin? Those files can't be recovered.");
    assert.deepEqual(h.calls('RunCleanup'), [], 'declined: nothing cleaned');

    // Without the Recycle Bin there is no question.
    await row(page, 'recycle-bin').click();
    let asked = false;
    page.once('dialog', (d) => {
      asked = true;
      d.dismiss();
    });
    await cleanButton(page).click();
    await h.waitCalls('RunCleanup', 1);
    assert.equal(asked, false);
    page.removeAllListeners('dialog');

    await h.waitCalls('ScanCleanup', 2);
    await ready(h);
    await box(page, 'chrome-cache').click();
    await row(page, 'recycle-bin').click();
    await box(page, 'chrome-cache').click();
    page.once('dialog', (d) => d.accept());
    await cleanButton(page).click();
    await h.waitCalls('RunCleanup', 2);
    assert.deepEqual(h.calls('RunCleanup'), [[['user-temp', 'chrome-cache']], [['user-temp', 'recycle-bin', 'chrome-cache']]],
      'ids go in the order they were ticked');
  } finally {
    await h.close();
  }
});

test('the toast adds up freed bytes, skipped files and failures, then the view scans again', async () => {
  const cases = [
    {
      results: [
        { id: 'user-temp', freedBytes: 1024 * MB, deleted: 900, skipped: 3 },
        { id: 'chrome-cache', freedBytes: 512 * MB, deleted: 80, skipped: 4 },
        { id: 'crash-dumps', freedBytes: 0, deleted: 0, skipped: 0, error: 'needs admin rights' },
      ],
      want: { text: 'Freed 1.5 GB · 7 files in use were skipped · 1 failed', level: 'err' },
    },
    {
      results: [{ id: 'user-temp', freedBytes: 300 * MB, deleted: 12, skipped: 0 }],
      want: { text: 'Freed 300 MB', level: 'ok' },
    },
    { results: [{ id: 'user-temp', freedBytes: 0, deleted: 0, skipped: 2 }], want: { text: 'Freed 0 B · 2 files in use were skipped', level: 'ok' } },
    { results: null, want: { text: 'Freed 0 B', level: 'ok' } },
  ];
  const h = await open();
  try {
    const { page } = h;
    let scans = 1;
    for (const c of cases) {
      await ready(h);
      const run = pending();
      h.set('RunCleanup', run);
      await cleanButton(page).click();
      const busy = page.locator('.cl-bar button');
      await busy.getByText('Cleaning…').waitFor();
      assert.equal(await busy.isDisabled(), true);
      await box(page, 'chrome-cache').click();
      await box(page, 'chrome-cache').click();
      assert.equal(await busy.isDisabled(), true, 'ticking during a clean does not enable the button');
      run.resolve(c.results);
      await page.locator('#toast').getByText(c.want.text, { exact: true }).waitFor();
      assert.deepEqual(await toast(page), c.want);
      scans++;
      await h.waitCalls('ScanCleanup', scans);
    }
    assert.deepEqual(await axe(h), []);
    await h.shot('cleanup-after-clean');
  } finally {
    await h.close();
  }
});

test('a failed clean is an err toast and no rescan; a failed scan replaces the body', async () => {
  const h = await open({ RunCleanup: fail('access denied <admin>') });
  try {
    const { page } = h;
    await ready(h);
    await cleanButton(page).click();
    await page.locator('#toast').getByText('access denied <admin>').waitFor();
    assert.equal((await toast(page)).level, 'err');
    assert.equal(await cleanButton(page).isEnabled(), true, 'the button comes back');
    assert.equal(await cleanButton(page).innerText(), 'Clean selected');
    await new Promise((r) => setTimeout(r, 150));
    assert.equal(h.calls('ScanCleanup').length, 1, 'no rescan after a failed clean');

    h.set('ScanCleanup', fail('sign in required'));
    await page.getByRole('button', { name: 'Scan again' }).click();
    await page.locator('.cl-body p.error').getByText('sign in required').waitFor();
    assert.equal(await page.locator('.cl-row').count(), 0);

    h.set('ScanCleanup', kScan);
    await page.getByRole('button', { name: 'Scan again' }).click();
    await ready(h);
    assert.deepEqual(await ticked(page), ['user-temp', 'chrome-cache']);
  } finally {
    await h.close();
  }
});

test('running as another account shows the notice; a failing question shows none', async () => {
  const h = await open({ OtherAccount: 'PC01\\admin' });
  try {
    const { page } = h;
    const notice = page.locator('#main .notice');
    await notice.waitFor();
    assert.equal(await notice.innerText(),
      "Running as PC01\\admin, not the account you are signed in to Windows with. This list is that account's, not yours.");
    assert.equal(await notice.locator('b').innerText(), 'PC01\\admin');
    await ready(h);
    assert.deepEqual(await axe(h), []);
    await h.shot('cleanup-other-account');
  } finally {
    await h.close();
  }

  const g = await open({ OtherAccount: fail('no token') });
  try {
    await ready(g);
    await g.waitCalls('OtherAccount', 1);
    await new Promise((r) => setTimeout(r, 100));
    assert.equal(await g.page.locator('#main .notice').count(), 0);
  } finally {
    await g.close();
  }
});

test('a slow scan that answers after a newer one does not replace it', async () => {
  const slow = pending();
  const h = await open({ ScanCleanup: slow });
  try {
    const { page } = h;
    await h.waitCalls('ScanCleanup', 1);
    h.set('ScanCleanup', kScan.slice(1, 3));
    await page.getByRole('button', { name: 'Scan again' }).click();
    await ready(h);
    slow.resolve(kScan);
    await new Promise((r) => setTimeout(r, 200));
    assert.equal(await page.locator('.cl-row').count(), 2);
  } finally {
    await h.close();
  }
});

test('"Scan again" during a clean: the new list keeps "Clean selected" busy until the clean ends', async () => {
  const run = pending();
  const h = await open({ RunCleanup: run });
  try {
    const { page } = h;
    await ready(h);
    await cleanButton(page).click();
    await page.locator('.cl-bar button').getByText('Cleaning…').waitFor();
    await page.getByRole('button', { name: 'Scan again' }).click();
    await h.waitCalls('ScanCleanup', 2);
    await ready(h);
    const busy = page.locator('.cl-bar button');
    assert.equal(await busy.innerText(), 'Cleaning…');
    assert.equal(await busy.isDisabled(), true, 'a second clean cannot start while the first runs');
    await box(page, 'crash-dumps').click();
    assert.equal(await busy.isDisabled(), true, 'ticking does not enable it either');

    run.resolve([{ id: 'user-temp', freedBytes: MB, deleted: 1, skipped: 0 }]);
    await page.locator('#toast').getByText('Freed 1.0 MB', { exact: true }).waitFor();
    await h.waitCalls('ScanCleanup', 3);
    await ready(h);
    await cleanButton(page).waitFor();
    assert.equal(await cleanButton(page).isEnabled(), true);
    assert.equal(h.calls('RunCleanup').length, 1);
  } finally {
    await h.close();
  }
});
