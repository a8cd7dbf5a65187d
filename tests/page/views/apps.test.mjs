// The Apps view with fixtures: sorting, filtering and one uninstall at a time.
//   node --test tests/page/views/apps.test.mjs
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser, machine, fail, pending } from '../support/harness.mjs';

after(closeBrowser);

const GiB = 1024 ** 3;
const MiB = 1024 ** 2;
const app = (id, name, size, extra = {}) => ({
  id, name, version: '1.0', publisher: '', size, installDate: '', drive: 'C:', shared: false, ...extra,
});

const apps = [
  app('lm|zoom', 'Zoom', 0, { publisher: 'Zoom Video Communications', installDate: '2025-02-01' }),
  app('lm|steam', 'Steam', 2 * GiB, { publisher: 'Valve Corporation', version: '2.10.91.91', installDate: '2024-11-20' }),
  app('cu|blender', 'blender', 700 * MiB, { publisher: 'Blender Foundation', installDate: '2025-03-15' }),
  app('lm|audacity', 'Audacity', 700 * MiB, { publisher: 'Audacity Team', installDate: '2023-06-30' }),
  app('lm32|{VC}', 'Microsoft Visual C++ 2015-2022 Redistributable (x64)', 25 * MiB, { publisher: 'Microsoft Corporation', shared: true, version: '14.40.33810.0' }),
  app('lm|7zip', '7-Zip <24.08>', 0, { publisher: 'Igor Pavlov', installDate: '2024-01-05' }),
];

async function openApps(fixtures = {}, viewport) {
  const h = await openPage({ fixtures: { ...machine, ListApps: apps, UninstallApp: null, ...fixtures }, viewport });
  await h.page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Apps', exact: true }).click();
  await h.page.getByRole('heading', { name: 'Apps', level: 1 }).waitFor();
  return h;
}

const names = (page) => page.locator('.ap-table tbody tr .ap-name b').allInnerTexts();

test('sorted by size: equal sizes by name, unknown sizes last; then by name and by newest install', async () => {
  const h = await openApps();
  try {
    const { page } = h;
    await page.locator('.ap-table').waitFor();
    assert.equal(await page.locator('.ap-count').innerText(), '6 programs · 3.4 GB counted');
    assert.deepEqual(await names(page), [
      'Steam', 'Audacity', 'blender', 'Microsoft Visual C++ 2015-2022 Redistributable (x64)', '7-Zip <24.08>', 'Zoom',
    ]);
    const zoom = page.locator('tbody tr').last();
    assert.equal(await zoom.locator('td').nth(3).innerText(), 'unknown');
    assert.equal(await zoom.locator('td').nth(3).locator('.muted').count(), 1);
    const vc = page.locator('tbody tr').nth(3);
    assert.equal(await vc.locator('.tag').innerText(), 'shared');
    assert.equal(await vc.locator('.tag').getAttribute('title'), 'Windows or other programs may depend on this');
    assert.equal(await vc.locator('td').nth(2).innerText(), '—', 'no install date');
    assert.equal(await page.locator('tbody tr').first().locator('td').nth(0).innerText(), 'Steam\nValve Corporation');
    assert.deepEqual(await page.getByRole('columnheader').allInnerTexts(), ['Program', 'Version', 'Installed', 'Size', 'Action']);

    await page.getByLabel('Sort apps').selectOption('Name');
    assert.deepEqual(await names(page), [
      '7-Zip <24.08>', 'Audacity', 'blender', 'Microsoft Visual C++ 2015-2022 Redistributable (x64)', 'Steam', 'Zoom',
    ]);
    await page.getByLabel('Sort apps').selectOption('Install date (newest)');
    assert.deepEqual(await names(page), [
      'blender', 'Zoom', 'Steam', '7-Zip <24.08>', 'Audacity', 'Microsoft Visual C++ 2015-2022 Redistributable (x64)',
    ]);
    assert.equal(h.calls('ListApps').length, 1, 'sorting uses the held list');
    assert.deepEqual(await h.axe('main'), []);
    await h.shot('apps-1100');
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('the filter matches name and publisher; the count ignores it; nothing left says so', async () => {
  const h = await openApps();
  try {
    const { page } = h;
    await page.locator('.ap-table').waitFor();
    const filter = page.getByRole('searchbox', { name: 'Filter apps' });
    assert.equal(await filter.getAttribute('placeholder'), 'Filter by name or publisher');
    await filter.fill('  VALVE ');
    assert.deepEqual(await names(page), ['Steam']);
    await filter.fill('blender foundation');
    assert.deepEqual(await names(page), ['blender']);
    assert.equal(await page.locator('.ap-count').innerText(), '6 programs · 3.4 GB counted');
    await filter.fill('nothing like this');
    await page.getByText('No matching programs.').waitFor();
  } finally {
    await h.close();
  }
});

test('one uninstall at a time: every Uninstall is disabled until it ends, then the list is read again', async () => {
  const running = pending();
  const h = await openApps({ UninstallApp: running });
  try {
    const { page } = h;
    await page.locator('.ap-table').waitFor();
    let question = '';
    page.once('dialog', (d) => {
      question = d.message();
      void d.accept();
    });
    await page.getByRole('button', { name: 'Uninstall Microsoft Visual C++ 2015-2022 Redistributable (x64)' }).click();
    await h.waitCalls('UninstallApp');
    assert.equal(
      question,
      'Uninstall Microsoft Visual C++ 2015-2022 Redistributable (x64)? Its own uninstaller will open and ask you to confirm.\n' +
        'This looks like a shared component. Other programs may stop working if you remove it.',
    );
    assert.deepEqual(h.calls('UninstallApp'), [['lm32|{VC}']]);
    const buttons = page.getByRole('button', { name: /^Uninstall(ing)? / });
    assert.equal(await buttons.count(), 6);
    for (const b of await buttons.all()) assert.equal(await b.isDisabled(), true);
    await page.getByRole('button', { name: 'Rescan' }).click();
    assert.equal(h.calls('ListApps').length, 1, 'Rescan waits for the uninstall');
    assert.deepEqual(await h.axe('main'), []);

    h.set('ListApps', apps.filter((a) => a.id !== 'lm32|{VC}'));
    running.resolve(null);
    await page.locator('#toast').getByText('Microsoft Visual C++ 2015-2022 Redistributable (x64): uninstaller finished').waitFor();
    await h.waitCalls('ListApps', 2);
    await page.locator('.ap-count').getByText('5 programs').waitFor();
    for (const b of await buttons.all()) assert.equal(await b.isDisabled(), false);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('a plain program asks one line; declining calls nothing; a failed uninstall is an err toast and reloads', async () => {
  const h = await openApps({ UninstallApp: fail('the uninstaller ended with code 1603') });
  try {
    const { page } = h;
    await page.locator('.ap-table').waitFor();
    let question = '';
    page.once('dialog', (d) => {
      question = d.message();
      void d.dismiss();
    });
    await page.getByRole('button', { name: 'Uninstall Steam' }).click();
    await page.waitForTimeout(200);
    assert.equal(question, 'Uninstall Steam? Its own uninstaller will open and ask you to confirm.');
    assert.deepEqual(h.calls('UninstallApp'), []);

    page.once('dialog', (d) => void d.accept());
    await page.getByRole('button', { name: 'Uninstall Steam' }).click();
    await page.locator('#toast').getByText('the uninstaller ended with code 1603').waitFor();
    assert.equal(await page.locator('#toast').getAttribute('data-level'), 'err');
    await h.waitCalls('ListApps', 2);
  } finally {
    await h.close();
  }
});

test('a failed list shows its message; an empty one has nothing to match', async () => {
  const h = await openApps({ ListApps: fail('sign in required') });
  try {
    const { page } = h;
    await page.locator('.error').getByText('sign in required').waitFor();
    h.set('ListApps', null);
    await page.getByRole('button', { name: 'Rescan' }).click();
    await page.getByText('No matching programs.').waitFor();
    assert.equal(await page.locator('.ap-count').innerText(), '0 programs · 0 B counted');
  } finally {
    await h.close();
  }
});

test('720 px wide', async () => {
  const h = await openApps({}, { width: 720, height: 720 });
  try {
    const { page } = h;
    await page.locator('.ap-table').waitFor();
    assert.deepEqual(await h.axe('main'), []);
    await h.shot('apps-720');
  } finally {
    await h.close();
  }
});

test('the Uninstall that runs shows that it is busy, through a redraw, until it ends', async () => {
  const running = pending();
  const h = await openApps({ UninstallApp: running });
  try {
    const { page } = h;
    await page.locator('.ap-table').waitFor();
    page.once('dialog', (d) => void d.accept());
    const steam = page.locator('button[data-uninstall="lm|steam"]');
    await steam.click();
    await h.waitCalls('UninstallApp');
    assert.equal(await steam.innerText(), 'Uninstalling…');
    assert.equal(await steam.getAttribute('aria-label'), 'Uninstalling Steam');
    assert.equal(await steam.locator('.spinner').count(), 1);
    assert.equal(await page.getByRole('button', { name: 'Uninstall Zoom' }).innerText(), 'Uninstall', 'only the clicked one is busy');
    await page.getByRole('combobox', { name: 'Sort apps' }).selectOption('name');
    assert.equal(await steam.innerText(), 'Uninstalling…', 'a redraw keeps it busy');
    assert.equal(await steam.isDisabled(), true);
    assert.deepEqual(await h.axe('main'), []);
    await h.shot('apps-busy-1100');

    running.resolve(null);
    await page.locator('#toast').getByText('Steam: uninstaller finished').waitFor();
    await h.waitCalls('ListApps', 2);
    await page.locator('.ap-table').waitFor();
    assert.equal(await steam.innerText(), 'Uninstall');
    assert.equal(await steam.getAttribute('aria-label'), 'Uninstall Steam');
    assert.equal(await steam.isEnabled(), true);
  } finally {
    await h.close();
  }
});
