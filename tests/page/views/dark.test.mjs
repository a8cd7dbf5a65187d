// The colours by choice: light stays the default whatever Windows uses;
// "Match Windows" follows a dark Windows in every view, with the contrast
// rules kept; Settings stores the choice. Screenshots of the pictures in both.
//   node --test tests/page/views/dark.test.mjs
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { closeBrowser, fail, openPage } from '../support/harness.mjs';
import { fixtures, kViews, show } from '../support/every-view.mjs';

after(closeBrowser);

const matchWindows = { GetPrefs: { ...fixtures.GetPrefs, appearance: 'system' } };
const background = (page) => page.evaluate(() => getComputedStyle(document.body).backgroundColor);

test('light is the default even on a dark Windows; matching Windows turns the page dark', async () => {
  const light = await show(1100, kViews[0], { colorScheme: 'dark' });
  try {
    assert.equal(await background(light.page), 'rgb(255, 248, 241)');
  } finally {
    await light.close();
  }
  const dark = await show(1100, kViews[0], { colorScheme: 'dark', fixtures: matchWindows });
  try {
    await dark.page.waitForFunction(() => document.documentElement.dataset.theme === 'system');
    assert.equal(await background(dark.page), 'rgb(27, 22, 32)');
  } finally {
    await dark.close();
  }
  const lightWindows = await show(1100, kViews[0], { colorScheme: 'light', fixtures: matchWindows });
  try {
    await lightWindows.page.waitForFunction(() => document.documentElement.dataset.theme === 'system');
    assert.equal(await background(lightWindows.page), 'rgb(255, 248, 241)');
  } finally {
    await lightWindows.close();
  }
});

for (const view of kViews) {
  test(`${view.key} in the dark: no contrast or other accessibility fault`, async () => {
    const h = await show(1100, view, { colorScheme: 'dark', fixtures: matchWindows });
    try {
      await h.page.waitForFunction(() => document.documentElement.dataset.theme === 'system');
      assert.deepEqual(await h.axe(), []);
      if (view.key === 'storage') {
        await h.page.locator('.sg-tm-cell').first().waitFor();
        assert.deepEqual(await h.axe('.sg-pictures'), []);
      }
      await h.shot(`dark-${view.key}`);
    } finally {
      await h.close();
    }
  });
}

test('the pictures and the list in both schemes, for the screenshots', async () => {
  for (const scheme of ['light', 'dark']) {
    const h = await show(1100, kViews.find((v) => v.key === 'storage'), { colorScheme: scheme, fixtures: matchWindows });
    try {
      await h.page.locator('.sg-tm-cell').first().waitFor();
      await h.page.locator('.sg-pictures').scrollIntoViewIfNeeded();
      assert.deepEqual(await h.axe('.sg-pictures'), []);
      await h.shot(`storage-pictures-${scheme}`);
      // The list's figures on disk and its line on files online only.
      await h.page.locator('.sg-cloud').first().scrollIntoViewIfNeeded();
      assert.deepEqual(await h.axe('.sg-list'), []);
      await h.shot(`storage-list-${scheme}`);
    } finally {
      await h.close();
    }
  }
});

test('Settings keeps the choice and applies it at once; a failed save puts the choice back', async () => {
  let stored = 'light';
  const h = await openPage({
    colorScheme: 'dark',
    fixtures: {
      ...fixtures,
      GetPrefs: () => ({ ...fixtures.GetPrefs, appearance: stored }),
      SetAppearance: ([a]) => void (stored = a),
    },
  });
  try {
    const { page } = h;
    await page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Settings' }).click();
    const select = page.getByRole('combobox', { name: 'Colours' });
    await select.waitFor();
    assert.equal(await select.inputValue(), 'light');
    await select.selectOption('system');
    await h.waitCalls('SetAppearance');
    assert.deepEqual(h.calls('SetAppearance'), [['system']]);
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'system');
    assert.equal(await background(page), 'rgb(27, 22, 32)');
    await page.waitForTimeout(400); // the buttons' colour transitions settle
    assert.deepEqual(await h.axe(), []);

    h.set('SetAppearance', fail('disk full'));
    await select.selectOption('light');
    await page.locator('#toast').getByText('disk full').waitFor();
    assert.equal(await select.inputValue(), 'system');
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'system');
  } finally {
    await h.close();
  }
});
