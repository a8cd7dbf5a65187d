// The page's frame with fixtures: start-up, sidebar, sign-in, welcome, toasts.
//   node --test tests/e2e/frame.test.mjs
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser, machine, fail, pending } from './harness.mjs';

after(closeBrowser);

const kLabels = ['Overview', 'Processes', 'Cleanup', 'Storage', 'Startup', 'Apps', 'Move apps', 'Old versions', 'Drivers', 'Settings'];

test('without a sign-in configuration the Overview shows at once, with no user chip', async () => {
  const h = await openPage({ clock: true });
  try {
    const { page } = h;
    await page.getByRole('heading', { name: 'Overview', level: 1 }).waitFor();
    assert.deepEqual(await page.getByRole('navigation', { name: 'Main' }).getByRole('button').allInnerTexts(), kLabels);
    assert.equal(await page.locator('#views [aria-current="page"]').innerText(), 'Overview');
    assert.equal(await page.locator('#signin').isVisible(), false);
    assert.equal(await page.locator('#user-status').innerHTML(), '');
    await page.getByText('Running as admin').waitFor();
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('a view that is not built yet says so under its heading', async () => {
  const h = await openPage({ clock: true });
  try {
    const { page } = h;
    await page.getByRole('button', { name: 'Old versions' }).click();
    await page.getByRole('heading', { name: 'Old versions' }).waitFor();
    await page.getByText('This view is not ready yet.').waitFor();
    assert.equal(await page.locator('#views [aria-current="page"]').innerText(), 'Old versions');
  } finally {
    await h.close();
  }
});
