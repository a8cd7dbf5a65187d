// The Old versions view with fixtures.
//   node --test tests/page/views/oldversions.test.mjs
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser, machine, fail, pending } from '../support/harness.mjs';

after(closeBrowser);

const MiB = 1024 ** 2;
const olds = [
  { id: 'lm|{A}', name: 'Zoom Workplace', version: '5.17.11', publisher: 'Zoom Video Communications', size: 300 * MiB, newer: 'Zoom Workplace (6.2.3)' },
  { id: 'cu|gimp-2.10', name: 'GIMP <2.10>', version: '2.10.38', publisher: 'The GIMP Team', size: 0, newer: 'GIMP 3.0 (3.0.2)' },
];

async function openOld(fixtures = {}, viewport) {
  const h = await openPage({ fixtures: { ...machine, ScanOldVersions: olds, UninstallOldVersion: null, ...fixtures }, viewport });
  await h.page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Old versions' }).click();
  await h.page.getByRole('heading', { name: 'Old versions', level: 1 }).waitFor();
  return h;
}

test('the list with what replaces each, sizes or a dash, and the totals line', async () => {
  const h = await openOld();
  try {
    const { page } = h;
    await page.locator('.ol-table').waitFor();
    assert.deepEqual(await page.getByRole('columnheader').allInnerTexts(), ['Older version', 'Replaced by', 'Size', 'Action']);
    const first = page.locator('tbody tr').nth(0);
    assert.equal(await first.locator('td').nth(0).innerText(), 'Zoom Workplace\nZoom Video Communications · version 5.17.11');
    assert.equal(await first.locator('td').nth(1).innerText(), 'Zoom Workplace (6.2.3)');
    assert.equal(await first.locator('td').nth(2).innerText(), '300 MB');
    const second = page.locator('tbody tr').nth(1);
    assert.equal(await second.locator('td').nth(0).locator('b').innerText(), 'GIMP <2.10>');
    assert.equal(await second.locator('td').nth(2).innerText(), '—');
    await page
      .getByText('2 older versions · about 300 MB to free. Sizes come from the installer when it records one, otherwise from the install folder.')
      .waitFor();
    assert.deepEqual(await h.axe('main'), []);
    await h.shot('oldversions-1100');
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('Uninstall busies only the clicked button, then toasts and scans again', async () => {
  const running = pending();
  const h = await openOld({ UninstallOldVersion: running });
  try {
    const { page } = h;
    await page.locator('.ol-table').waitFor();
    let question = '';
    page.once('dialog', (d) => {
      question = d.message();
      void d.accept();
    });
    const zoom = page.getByRole('button', { name: 'Uninstall Zoom Workplace 5.17.11' });
    await zoom.click();
    await h.waitCalls('UninstallOldVersion');
    assert.equal(question, 'Uninstall Zoom Workplace?\nZoom Workplace (6.2.3) stays installed. Its uninstaller will open next.');
    assert.deepEqual(h.calls('UninstallOldVersion'), [['lm|{A}']]);
    const busy = page.locator('tbody tr').nth(0).getByRole('button');
    assert.equal(await busy.innerText(), 'Uninstalling…');
    assert.equal(await busy.isDisabled(), true);
    assert.equal(await page.getByRole('button', { name: 'Uninstall GIMP <2.10> 2.10.38' }).isDisabled(), false);
    await h.shot('oldversions-busy-1100');

    h.set('ScanOldVersions', olds.slice(1));
    running.resolve(null);
    await page.locator('#toast').getByText('Finished Zoom Workplace').waitFor();
    await h.waitCalls('ScanOldVersions', 2);
    await page.getByText(/^1 older version\. Sizes come/).waitFor();
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('declining calls nothing; a failure is an err toast and scans again', async () => {
  const h = await openOld({ UninstallOldVersion: fail('that version is no longer installed') });
  try {
    const { page } = h;
    await page.locator('.ol-table').waitFor();
    page.once('dialog', (d) => void d.dismiss());
    await page.getByRole('button', { name: 'Uninstall GIMP <2.10> 2.10.38' }).click();
    await page.waitForTimeout(200);
    assert.deepEqual(h.calls('UninstallOldVersion'), []);

    page.once('dialog', (d) => void d.accept());
    await page.getByRole('button', { name: 'Uninstall GIMP <2.10> 2.10.38' }).click();
    await page.locator('#toast').getByText('that version is no longer installed').waitFor();
    assert.equal(await page.locator('#toast').getAttribute('data-level'), 'err');
    await h.waitCalls('ScanOldVersions', 2);
  } finally {
    await h.close();
  }
});

test('none found, and a failed scan', async () => {
  const h = await openOld({ ScanOldVersions: null });
  try {
    const { page } = h;
    await page.locator('.dk-ok').getByText('No older duplicate versions found.').waitFor();
    assert.deepEqual(await h.axe('main'), []);
    h.set('ScanOldVersions', fail('sign in required'));
    await page.getByRole('button', { name: 'Rescan' }).click();
    await page.locator('.error').getByText('sign in required').waitFor();
  } finally {
    await h.close();
  }
});

test('720 px wide', async () => {
  const h = await openOld({}, { width: 720, height: 720 });
  try {
    const { page } = h;
    await page.locator('.ol-table').waitFor();
    const overflow = await page.locator('main').evaluate((m) => m.scrollWidth - m.clientWidth);
    assert.equal(overflow, 0, 'no sideways scrolling');
    assert.deepEqual(await h.axe('main'), []);
    await h.shot('oldversions-720');
  } finally {
    await h.close();
  }
});

test('Rescan during an uninstall keeps that Uninstall busy and unusable until it ends', async () => {
  const running = pending();
  const h = await openOld({ UninstallOldVersion: running });
  try {
    const { page } = h;
    await page.locator('.ol-table').waitFor();
    page.on('dialog', (d) => void d.accept());
    const zoom = page.locator('button[data-uninstall="0"]');
    await zoom.click();
    await h.waitCalls('UninstallOldVersion');
    await page.getByRole('button', { name: 'Rescan' }).click();
    await h.waitCalls('ScanOldVersions', 2);
    await page.locator('.ol-table').waitFor();
    assert.equal(await zoom.innerText(), 'Uninstalling…');
    assert.equal(await zoom.getAttribute('aria-label'), 'Uninstalling Zoom Workplace 5.17.11');
    assert.equal(await zoom.isDisabled(), true);
    assert.deepEqual(await h.axe('main'), []);
    await zoom.click({ force: true });
    assert.equal(h.calls('UninstallOldVersion').length, 1, 'no second uninstall of the same version');
    assert.equal(await page.getByRole('button', { name: 'Uninstall GIMP <2.10> 2.10.38' }).isEnabled(), true);

    running.resolve(null);
    await page.locator('#toast').getByText('Finished Zoom Workplace').waitFor();
    await h.waitCalls('ScanOldVersions', 3);
    await page.locator('.ol-table').waitFor();
    assert.equal(await zoom.innerText(), 'Uninstall');
    assert.equal(await zoom.isEnabled(), true);
  } finally {
    await h.close();
  }
});
