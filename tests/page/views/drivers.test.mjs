// The Drivers view with fixtures: the update search, ticks that stay as the
// user left them, the installation with its three steps and its toast, and the
// installed drivers in their groups.
//   node --test tests/page/views/drivers.test.mjs
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser, machine, fail, pending } from '../support/harness.mjs';

after(closeBrowser);

// The fake clock starts here (see the harness).
const kNow = Date.parse('2026-03-02T09:00:01Z');

const drv = (device, cls, provider, version, date, extra = {}) => ({
  device, class: cls, provider, version, date, signed: true, infName: 'oem1.inf', ...extra,
});
// As the back end sends them: by class, then device, in byte order.
const kDrivers = [
  drv('Old <Legacy> Gadget', '', '', '1.0', ''),
  drv('ACPI Fixed Feature Button', 'SYSTEM', 'Microsoft', '10.0.22621.1', '2006-06-21'),
  drv('Intel(R) UHD Graphics', 'Display', 'Intel Corporation', '31.0.101.4502', '2023-06-02'),
  drv('NVIDIA GeForce RTX 3060 Laptop GPU', 'DISPLAY', 'NVIDIA', '31.0.15.3623', '2023-06-15'),
  drv('HID-compliant mouse', 'MOUSE', 'Microsoft', '10.0.22621.1', '2006-06-21'),
  drv('Realtek Audio', 'MEDIA', 'Realtek Semiconductor Corp.', '6.0.9549.1', '2023-07-11'),
  drv('Intel(R) Wi-Fi 6 AX201 160MHz', 'NET', 'Intel', '22.250.1.2', '2023-08-10'),
  drv('Generic USB Hub', 'USB', '(Standard USB HUBs)', '10.0.22621.1', '2006-06-21'),
  drv('Generic USB Hub', 'USB', '(Standard USB HUBs)', '10.0.22621.1', '2006-06-21'),
  drv('Generic USB Hub', 'USB', '(Standard USB HUBs)', '10.0.22621.1', '2006-06-21'),
  drv('USB Mass Storage Device', 'USB', 'Compatible USB storage device', '10.0.22621.1', '2006-06-21', { signed: false }),
];

const upd = (id, title, extra = {}) => ({
  id, title, manufacturer: 'Intel', model: '', class: 'Display', date: '2024-01-15', needsEula: false, ...extra,
});
const kUpdates = [
  upd('u-gpu', 'Intel Corporation - Display - 31.0.101.5186'),
  upd('u-net', 'Intel - Net - 23.20.0.4', { class: 'Net', date: '' }),
  upd('u-eula', 'Realtek Semiconductor Corp. - MEDIA - 6.0.9600.1', { manufacturer: 'Realtek', class: 'MEDIA', needsEula: true }),
];
const found = (updates = kUpdates, checkedAt = kNow - 5 * 60 * 1000, extra = {}) => ({ updates, checkedAt, checking: false, ...extra });
const kAsking = { updates: null, checkedAt: 0, checking: true };

async function open(fixtures = {}) {
  const h = await openPage({
    fixtures: {
      ...machine, ListDrivers: kDrivers, StartDriverScan: kAsking, DriverScanState: kAsking, NetworkMetered: false, ...fixtures,
    },
    clock: true,
  });
  await h.page.getByRole('heading', { name: 'Overview', level: 1 }).waitFor();
  await h.waitCalls('StartDriverScan');
  await h.page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Drivers' }).click();
  await h.page.getByRole('heading', { name: 'Drivers', level: 1 }).waitFor();
  return h;
}

// Calls made since the view opened (the Overview asked for a search too).
const since = (h, name, from) => h.calls(name).slice(from);
const status = (page) => page.locator('.dr-status').innerText();
const box = (page, title) => page.getByRole('checkbox', { name: title });
async function until(check, timeout = 5000) {
  const end = Date.now() + timeout;
  while (!check()) {
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((r) => setTimeout(r, 20));
  }
}
const toast = async (page) => ({ text: await page.locator('#toast').innerText(), level: await page.locator('#toast').getAttribute('data-level') });

test('the first opening asks Windows Update and says so; then the found updates are ticked except the one with licence terms', async () => {
  const h = await open();
  try {
    const { page } = h;
    await page.getByText('Asking Windows Update. This can take a minute or two…').waitFor();
    assert.equal(await status(page), 'Checking Windows Update…');
    assert.equal(await page.getByRole('button', { name: 'Check now' }).isDisabled(), true);
    // Opening asked for a search without forcing one; later refreshes only read the state.
    assert.deepEqual(h.calls('StartDriverScan'), [[false], [false]]);
    assert.equal(h.calls('DriverScanState').length, 0);
    await h.shot('drivers-asking');

    h.set('DriverScanState', found());
    await h.tick(2000);
    await page.locator('.dr-row').first().waitFor();
    assert.equal(h.calls('DriverScanState').length, 1);
    assert.equal(h.calls('StartDriverScan').length, 2);
    assert.equal(await status(page), 'Last checked 5 min ago');
    assert.equal(await page.getByRole('button', { name: 'Check now' }).isDisabled(), false);
    assert.deepEqual(await page.locator('.dr-row b').allInnerTexts(), kUpdates.map((u) => u.title));
    assert.deepEqual(await page.locator('.dr-row .small').allInnerTexts(), [
      'Intel · Display · 2024-01-15',
      'Intel · Net',
      'Realtek · MEDIA · 2024-01-15',
      'Has licence terms to accept: install it from Windows Update.',
    ]);
    assert.equal(await box(page, /31\.0\.101\.5186/).isChecked(), true);
    assert.equal(await box(page, /23\.20\.0\.4/).isChecked(), true);
    assert.equal(await box(page, /6\.0\.9600\.1/).isChecked(), false);
    assert.equal(await box(page, /6\.0\.9600\.1/).isDisabled(), true);
    assert.equal(await page.locator('.dr-bar span').innerText(), '3 updates available');
    assert.equal(await page.getByRole('button', { name: 'Install selected' }).isDisabled(), false);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('an unticked update stays unticked through refreshes and a forced re-check; "Last checked" moves only with the state', async () => {
  const h = await open({ StartDriverScan: found(), DriverScanState: found() });
  try {
    const { page } = h;
    const net = box(page, /23\.20\.0\.4/);
    await net.waitFor();
    const install = page.getByRole('button', { name: 'Install selected' });
    await box(page, /31\.0\.101\.5186/).uncheck();
    await net.uncheck();
    assert.equal(await install.isDisabled(), true, 'nothing selected');
    await box(page, /31\.0\.101\.5186/).check();
    await net.check();
    assert.equal(await install.isDisabled(), false);

    // Two minutes of polls with nothing new: no redraw, so the text stays.
    await h.tick(120000);
    await h.waitCalls('DriverScanState', 60);
    assert.equal(await status(page), 'Last checked 5 min ago');
    assert.equal(await net.isChecked(), true);

    // Unticked from the keyboard; a redraw keeps both the untick and the focus.
    await net.focus();
    await page.keyboard.press('Space');
    assert.equal(await net.isChecked(), false);
    h.set('DriverScanState', found(kUpdates, kNow + 60000));
    await h.tick(2000);
    await page.locator('.dr-status', { hasText: 'Last checked 1 min ago' }).waitFor();
    assert.equal(await net.isChecked(), false);
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.id), 'u-net');

    // A forced search runs, then finds the same updates again.
    const before = h.calls('StartDriverScan').length;
    h.set('StartDriverScan', found(kUpdates, kNow - 5 * 60 * 1000, { checking: true }));
    await page.getByRole('button', { name: 'Check now' }).click();
    await page.locator('.dr-status', { hasText: 'Checking Windows Update…' }).waitFor();
    assert.deepEqual(since(h, 'StartDriverScan', before), [[true]]);
    assert.equal(await page.getByRole('button', { name: 'Check now' }).isDisabled(), true);
    assert.equal(await page.locator('.dr-row').count(), 3, 'the earlier list stays while searching');
    h.set('DriverScanState', found(kUpdates, kNow + 122000));
    await h.tick(2000);
    await page.locator('.dr-status', { hasText: 'Last checked just now' }).waitFor();
    assert.equal(await net.isChecked(), false);
    assert.equal(await box(page, /31\.0\.101\.5186/).isChecked(), true);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('installing shows steps 1 to 3 from the events, then the toast; remaining updates are not ticked again', async () => {
  const running = pending();
  const h = await open({ StartDriverScan: found(), DriverScanState: found(), InstallDriverUpdates: running });
  try {
    const { page } = h;
    await box(page, /23\.20\.0\.4/).waitFor();
    let question = '';
    page.once('dialog', (d) => {
      question = d.message();
      void d.accept();
    });
    await page.getByRole('button', { name: 'Install selected' }).click();
    await h.waitCalls('InstallDriverUpdates');
    assert.equal(h.calls('NetworkMetered').length, 1);
    assert.equal(
      question,
      'Install 2 driver update(s)? Devices may briefly disconnect while they install. A System Restore point is made first if Windows allows it, and this can take several minutes.',
    );
    assert.deepEqual(h.calls('InstallDriverUpdates'), [[['u-gpu', 'u-net']]]);

    const progress = page.locator('.dr-progress');
    const bar = progress.locator('.bar i');
    await progress.getByText('Step 1 of 3: Making a System Restore point…').waitFor();
    assert.equal(await progress.locator('b').innerText(), '2 driver updates');
    assert.equal(await bar.getAttribute('data-w'), '33.3');
    assert.equal(await progress.locator('p').innerText(), 'Keep the app open. This can take several minutes.');
    const busy = page.locator('[data-act="install"]');
    assert.equal(await busy.innerText(), 'Downloading and installing…');
    assert.equal(await busy.isDisabled(), true);
    assert.equal(await page.getByRole('button', { name: 'Check now' }).isDisabled(), false, '"Check now" stays available');

    h.emit('drivers:progress', { stage: 'download', count: 1 });
    await progress.getByText('Step 2 of 3: Downloading from Windows Update…').waitFor();
    assert.equal(await progress.locator('b').innerText(), '1 driver update');
    assert.equal(await bar.getAttribute('data-w'), '66.7');
    h.emit('drivers:progress', { stage: 'install', count: 1 });
    await progress.getByText('Step 3 of 3: Installing…').waitFor();
    assert.equal(await bar.getAttribute('data-w'), '100.0');
    assert.deepEqual(await h.axe('main'), []);
    await h.shot('drivers-installing');

    // One installed and one failed; the back end keeps offering the failed one.
    const scans = h.calls('StartDriverScan').length;
    const lists = h.calls('ListDrivers').length;
    h.set('StartDriverScan', found([kUpdates[1], kUpdates[2]]));
    running.resolve({ installed: [kUpdates[0].title], failed: [kUpdates[1].title], skipped: null, rebootRequired: false, restorePoint: true });
    await page.locator('#toast', { hasText: '1 installed, 1 failed' }).waitFor();
    assert.deepEqual(await toast(page), { text: '1 installed, 1 failed', level: 'err' });
    await page.locator('.dr-bar', { hasText: '2 updates available' }).waitFor();
    assert.deepEqual(since(h, 'StartDriverScan', scans), [[false]]);
    assert.equal(h.calls('ListDrivers').length, lists + 1);
    assert.equal(await progress.innerHTML(), '');
    assert.equal(await box(page, /23\.20\.0\.4/).isChecked(), false, 'ticked once already in this view');
    assert.equal(await page.getByRole('button', { name: 'Install selected' }).isDisabled(), true);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('a metered connection puts the data-allowance sentence on its own line; the toast names the restart and the missing restore point', async () => {
  const h = await open({
    StartDriverScan: found(), DriverScanState: found(), NetworkMetered: true,
    InstallDriverUpdates: { installed: ['A', 'B'], failed: null, skipped: null, rebootRequired: true, restorePoint: false },
  });
  try {
    const { page } = h;
    await box(page, /23\.20\.0\.4/).waitFor();
    const questions = [];
    page.once('dialog', (d) => {
      questions.push(d.message());
      void d.dismiss();
    });
    await page.getByRole('button', { name: 'Install selected' }).click();
    await until(() => questions.length === 1);
    assert.equal(
      questions[0],
      'This connection is metered, so the download may use part of your data allowance.\nInstall 2 driver update(s)? Devices may briefly disconnect while they install. A System Restore point is made first if Windows allows it, and this can take several minutes.',
    );
    assert.equal(h.calls('InstallDriverUpdates').length, 0, 'declined');
    assert.equal(await page.locator('.dr-progress').innerHTML(), '');

    page.once('dialog', (d) => void d.accept());
    await page.getByRole('button', { name: 'Install selected' }).click();
    await page.locator('#toast', { hasText: '2 installed' }).waitFor();
    assert.deepEqual(await toast(page), {
      text: '2 installed. Restart to finish. No restore point was made (System Protection may be off)',
      level: 'ok',
    });
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('a restore point Windows skipped for a recent one: the toast says so instead of the warning', async () => {
  const note = 'Windows made no new restore point because one was made in the last 24 hours; that one still protects this change.';
  const h = await open({
    StartDriverScan: found(), DriverScanState: found(), NetworkMetered: false,
    InstallDriverUpdates: { installed: ['A'], failed: null, skipped: null, rebootRequired: false, restorePoint: false, restoreNote: note },
  });
  try {
    const { page } = h;
    await box(page, /23\.20\.0\.4/).waitFor();
    page.once('dialog', (d) => void d.accept());
    await page.getByRole('button', { name: 'Install selected' }).click();
    await page.locator('#toast', { hasText: '1 installed' }).waitFor();
    assert.deepEqual(await toast(page), { text: `1 installed. ${note}`, level: 'ok' });
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('a failed installation empties the progress, says why and keeps the selection, also after a redraw meanwhile', async () => {
  const running = pending();
  const h = await open({ StartDriverScan: found(), DriverScanState: found(), NetworkMetered: fail('no PowerShell'), InstallDriverUpdates: running });
  try {
    const { page } = h;
    await box(page, /23\.20\.0\.4/).waitFor();
    let question = '';
    page.once('dialog', (d) => {
      question = d.message();
      void d.accept();
    });
    await page.getByRole('button', { name: 'Install selected' }).click();
    await h.waitCalls('InstallDriverUpdates');
    assert.ok(question.startsWith('Install 2 driver update(s)?'), 'a failed metered check counts as not metered');

    // A search finishing during the installation redraws the list: its button stays busy.
    h.set('DriverScanState', found(kUpdates, kNow));
    await h.tick(2000);
    await page.locator('.dr-status', { hasText: 'Last checked just now' }).waitFor();
    const button = page.locator('[data-act="install"]');
    assert.equal(await button.innerText(), 'Downloading and installing…');
    assert.equal(await button.isDisabled(), true);

    running.reject('installing drivers needs admin rights; start the app with “Run as administrator”');
    await page.locator('#toast', { hasText: 'admin rights' }).waitFor();
    assert.deepEqual(await toast(page), { text: 'installing drivers needs admin rights; start the app with “Run as administrator”', level: 'err' });
    assert.equal(await page.locator('.dr-progress').innerHTML(), '');
    assert.equal(await box(page, /31\.0\.101\.5186/).isChecked(), true);
    assert.equal(await box(page, /23\.20\.0\.4/).isChecked(), true);
    assert.equal(await button.innerText(), 'Install selected');
    assert.equal(await button.isDisabled(), false);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('search errors show only before a first success; a failed refresh shows its message until the next answer', async () => {
  const h = await open({ StartDriverScan: { updates: null, checkedAt: 0, checking: false, error: 'Windows Update <service> is off' } });
  try {
    const { page } = h;
    await page.locator('.dr-updates .error').waitFor();
    assert.equal(await page.locator('.dr-updates .error').innerText(), 'Windows Update <service> is off');
    assert.equal(await status(page), 'Not checked yet');

    h.set('DriverScanState', fail('sign in required'));
    await h.tick(2000);
    await page.locator('.dr-updates .error', { hasText: 'sign in required' }).waitFor();
    h.set('DriverScanState', { updates: null, checkedAt: 0, checking: false, error: 'Windows Update <service> is off' });
    await h.tick(2000);
    await page.locator('.dr-updates .error', { hasText: 'Windows Update <service> is off' }).waitFor();

    // After a success, a later error leaves the list (here: nothing to install).
    h.set('DriverScanState', { updates: null, checkedAt: kNow - 3 * 3600 * 1000, checking: false, error: 'Windows Update is busy' });
    await h.tick(2000);
    await page.getByText('Your drivers are up to date with Windows Update.').waitFor();
    assert.equal(await status(page), 'Last checked 3 h ago');
    assert.equal(await page.locator('.dr-updates .error').count(), 0);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('installed drivers: groups in table order, Other last, identical hubs merged, the unsigned tag and the filter', async () => {
  const h = await open({ StartDriverScan: found(), DriverScanState: found() });
  try {
    const { page } = h;
    await page.locator('.dr-group').first().waitFor();
    assert.equal(await page.locator('.dr-count').innerText(), '(11 drivers, 9 unique)');
    const summaries = await page.locator('.dr-group summary').allInnerTexts();
    assert.deepEqual(summaries.map((s) => s.replace(/\s+/g, ' ')), [
      'Graphics 2 · Video cards and displays',
      'Audio 1 · Sound devices, speakers, microphones',
      'Network 1 · Ethernet, Wi-Fi and virtual adapters',
      'Processor & Chipset 1 · CPU, motherboard and platform drivers',
      'Input 1 · Keyboards, mice, touchpads, game controllers',
      'USB & Ports 2 · USB controllers, hubs, serial and parallel ports',
      'Other 1 · Everything not covered above',
    ]);
    for (const d of await page.locator('.dr-group').all()) assert.equal(await d.getAttribute('open'), null, 'closed without a filter');
    assert.deepEqual(await h.axe('main'), []);
    await h.shot('drivers-1100');

    const usb = page.locator('.dr-group', { hasText: 'USB & Ports' });
    await usb.locator('summary').click();
    assert.deepEqual(await usb.locator('thead th').allInnerTexts(), ['Device', 'Provider', 'Version', 'Date']);
    const cells = await usb.locator('tbody tr').evaluateAll((rows) => rows.map((r) => [...r.cells].map((c) => c.innerText.replace(/\s+/g, ' ').trim())));
    assert.deepEqual(cells, [
      ['Generic USB Hub ×3 USB', '(Standard USB HUBs)', '10.0.22621.1', '2006-06-21'],
      ['USB Mass Storage Device unsigned USB', 'Compatible USB storage device', '10.0.22621.1', '2006-06-21'],
    ]);
    assert.equal(await usb.locator('.tag.warn').innerText(), 'unsigned');
    // Back-end text is shown literally.
    const other = page.locator('.dr-group').filter({ has: page.locator('summary b', { hasText: /^Other$/ }) });
    assert.equal((await other.locator('td').first().textContent()).includes('Old <Legacy> Gadget'), true);

    const filter = page.getByRole('searchbox', { name: 'Filter drivers' });
    await filter.fill('  INTEL ');
    assert.deepEqual(await page.locator('.dr-group summary b').allInnerTexts(), ['Graphics', 'Network']);
    for (const d of await page.locator('.dr-group').all()) assert.equal(await d.getAttribute('open'), '', 'open while filtering');
    assert.equal(await page.locator('.dr-count').innerText(), '(11 drivers, 2 unique)');
    assert.deepEqual(await h.axe('main'), []);
    await h.shot('drivers-filtered');
    await page.setViewportSize({ width: 900, height: 600 });
    await h.shot('drivers-filtered-900');
    await page.setViewportSize({ width: 1100, height: 720 });
    await filter.fill('usb & ports');
    assert.equal(await page.locator('.dr-count').innerText(), '(11 drivers, 2 unique)');
    await filter.fill('scanner');
    assert.equal(await page.locator('.dr-groups').innerText(), 'No matching drivers.');
    assert.equal(await page.locator('.dr-count').innerText(), '(11 drivers, 0 unique)');
    await filter.fill('');
    assert.equal(await page.locator('.dr-group[open]').count(), 0);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('three identical hubs alone: one entry ×3 and the count (3 drivers, 1 unique); a failed list says why', async () => {
  const hub = drv('Generic USB Hub', 'USB', '(Standard USB HUBs)', '10.0.22621.1', '2006-06-21');
  const h = await open({ ListDrivers: [hub, hub, hub] });
  try {
    const { page } = h;
    await page.locator('.dr-group').waitFor();
    assert.equal(await page.locator('.dr-count').innerText(), '(3 drivers, 1 unique)');
    await page.locator('.dr-group summary').click();
    assert.equal(await page.locator('.dr-group tbody tr').count(), 1);
    assert.equal(await page.locator('.dr-group .tag').innerText(), '×3');

    h.set('ListDrivers', fail('Windows took too long to list the installed drivers. Try again in a minute'));
    await page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Drivers' }).click();
    await page.locator('.dr-groups .error').waitFor();
    assert.equal(await page.locator('.dr-groups').innerText(), 'Windows took too long to list the installed drivers. Try again in a minute');
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('leaving the view stops the polls and the progress subscription', async () => {
  const h = await open({ StartDriverScan: found(), DriverScanState: found() });
  try {
    const { page } = h;
    await box(page, /23\.20\.0\.4/).waitFor();
    await h.tick(4000);
    await h.waitCalls('DriverScanState', 2);
    await page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Settings' }).click();
    await page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
    const polls = h.calls('DriverScanState').length;
    await h.tick(10000);
    await page.waitForTimeout(300);
    assert.equal(h.calls('DriverScanState').length, polls);
    h.emit('drivers:progress', { stage: 'restore', count: 1 });
    await page.waitForTimeout(600);
    assert.equal(await page.locator('.dr-progress').count(), 0);
  } finally {
    await h.close();
  }
});
