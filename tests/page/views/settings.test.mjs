// The Settings view with fixtures: the four sections, the setup buttons, the
// update message, the confirmations and the reloads.
//   node --test tests/page/views/settings.test.mjs
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser, machine, fail, pending } from '../support/harness.mjs';

after(closeBrowser);

const install = (extra = {}) => ({
  installed: true,
  dir: 'C:\\Program Files\\Veskari',
  exe: 'C:\\Program Files\\Veskari\\veskari.exe',
  hasUninstall: true,
  settingsDir: 'C:\\Users\\ana\\AppData\\Roaming\\veskari',
  ...extra,
});
const info = (extra = {}, installExtra = {}) => ({ version: '0.2.1', admin: false, install: install(installExtra), ...extra });
const signedIn = { configured: true, user: { subject: '7', name: 'Ana Lind', email: 'ana@example.org', picture: '' }, configPath: 'C:\\x\\auth.json' };

async function open(fixtures = {}) {
  const h = await openPage({
    fixtures: {
      ...machine, AppInfo: info(), OpenFolder: null, OpenDownloadPage: null, RunSetup: null, DeleteSettings: null, ...fixtures,
    },
    clock: true,
  });
  await h.page.getByRole('heading', { name: 'Overview', level: 1 }).waitFor();
  await showSettings(h);
  return h;
}

async function showSettings(h) {
  const asked = h.calls('AppInfo').length;
  await h.page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Settings' }).click();
  await h.page.getByRole('heading', { name: 'Settings', level: 1 }).waitFor();
  await h.waitCalls('AppInfo', asked + 1);
  await h.page.locator('.se-body > :not(.muted)').first().waitFor();
}

// Each section as [title, [[row title, value lines, buttons], ...]].
async function sections(page) {
  return page.locator('.se-section').evaluateAll((list) =>
    list.map((s) => [
      s.querySelector('h2').textContent,
      [...s.querySelectorAll('.se-row:not([hidden])')].map((r) => [
        r.querySelector('.se-main b').textContent,
        [...r.querySelectorAll('.se-value, .se-sub')].map((v) => v.textContent),
        [...r.querySelectorAll('button')].map((b) => `${b.textContent}${b.disabled ? ' (disabled)' : ''}`),
      ]),
    ]),
  );
}

async function until(check, timeout = 5000) {
  const end = Date.now() + timeout;
  while (!check()) {
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((r) => setTimeout(r, 20));
  }
}
const toast = async (page) => ({ text: await page.locator('#toast').innerText(), level: await page.locator('#toast').getAttribute('data-level') });

test('a copy installed with setup, signed in: five sections, every button enabled', async () => {
  const h = await open({ AppInfo: info({ admin: true }), AuthStatus: signedIn });
  try {
    const { page } = h;
    assert.deepEqual(await sections(page), [
      ['About', [['Veskari', ['Version 0.2.1 · running as administrator'], ['Check for updates']]]],
      ['Installation', [
        ['Install location', ['C:\\Program Files\\Veskari', 'Installed with setup'], ['Open folder', 'Change location…']],
        ['Uninstall', ['Removes the app, its shortcuts and its entry in Windows Settings.'], ['Uninstall…']],
      ]],
      ['Account', [['Google account', ['Ana Lind · ana@example.org'], ['Sign out']]]],
      ['Your data', [['Saved settings', ['C:\\Users\\ana\\AppData\\Roaming\\veskari', 'Sign-in configuration only. Nothing about your files is kept.'], ['Open folder', 'Delete…']]]],
      ['Appearance', [['Colours', ['Match Windows follows the light or dark mode set in Windows.'], []]]],
    ]);
    assert.equal(await page.locator('.se-update').isHidden(), true);
    assert.equal(await page.getByRole('button', { name: 'Change location…' }).getAttribute('title'), null);
    // AuthStatus comes after AppInfo.
    const order = h.log.map((c) => c.name).filter((n) => n === 'AppInfo' || n === 'AuthStatus');
    assert.deepEqual(order.slice(-2), ['AppInfo', 'AuthStatus']);

    await page.getByRole('button', { name: 'Open folder: Install location' }).click();
    await page.getByRole('button', { name: 'Open folder: Saved settings' }).click();
    await h.waitCalls('OpenFolder', 2);
    assert.deepEqual(h.calls('OpenFolder'), [['install'], ['settings']]);

    assert.deepEqual(await h.axe('main'), []);
    await h.shot('settings-1100');
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('a portable copy without sign-in: both setup buttons disabled, the tooltip, no Account section', async () => {
  const h = await open({ AppInfo: info({}, { installed: false, hasUninstall: false, dir: '/home/ana/veskari/build' }) });
  try {
    const { page } = h;
    const all = await sections(page);
    assert.deepEqual(all.map((s) => s[0]), ['About', 'Installation', 'Your data', 'Appearance']);
    assert.deepEqual(all[0][1][0][1], ['Version 0.2.1 · not running as administrator']);
    assert.deepEqual(all[1][1], [
      ['Install location', ['/home/ana/veskari/build', 'Not installed with setup (portable or development copy)'], ['Open folder', 'Change location… (disabled)']],
      ['Uninstall', ['Removes the app, its shortcuts and its entry in Windows Settings.'], ['Uninstall… (disabled)']],
    ]);
    assert.equal(await page.getByRole('button', { name: 'Change location…' }).getAttribute('title'), 'Only available for copies installed with setup');
    assert.deepEqual(await h.axe('main'), []);
    await h.shot('settings-portable');

    // Registered but without its uninstaller: still nothing to hand over to.
    await h.set('AppInfo', info({}, { installed: true, hasUninstall: false }));
    await showSettings(h);
    assert.equal(await page.getByRole('button', { name: 'Uninstall…' }).isDisabled(), true);
    assert.deepEqual((await sections(page))[1][1][0][1], ['C:\\Program Files\\Veskari', 'Installed with setup']);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('sign-in configured but nobody signed in: "Not signed in" without a button; a failed status hides the section', async () => {
  const h = await open({ AuthStatus: (args, h) => (h.calls('AppInfo').length === 0 ? machine.AuthStatus : { ...signedIn, user: null }) });
  try {
    const { page } = h;
    assert.deepEqual((await sections(page))[2], ['Account', [['Google account', ['Not signed in'], []]]]);
    h.set('AuthStatus', fail('store unavailable'));
    await showSettings(h);
    assert.deepEqual((await sections(page)).map((s) => s[0]), ['About', 'Installation', 'Your data', 'Appearance']);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('a failed AppInfo replaces the body with its message', async () => {
  const h = await openPage({ fixtures: { ...machine, AppInfo: fail('resolving <exe>: no such file') }, clock: true });
  try {
    const { page } = h;
    await page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Settings' }).click();
    await page.locator('.se-body .error').waitFor();
    assert.equal(await page.locator('.se-body').innerText(), 'resolving <exe>: no such file');
    assert.equal(h.calls('AuthStatus').length, 1, 'only the start-up asked');
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('checking for updates: a newer version with Download, up to date, a development build, and a failure', async () => {
  const check = pending();
  const h = await open({ CheckUpdate: check });
  try {
    const { page } = h;
    const button = page.locator('[data-act="check"]');
    const message = page.locator('.se-update');
    await button.click();
    await page.locator('[data-act="check"]', { hasText: 'Checking…' }).waitFor();
    assert.equal(await button.isDisabled(), true);
    check.resolve({ current: '0.2.1', latest: '0.3.0', available: true, date: '2026-02-20', url: 'https://example.org/#download' });
    await message.getByText('Version 0.3.0 is available').waitFor();
    assert.equal(await message.isVisible(), true);
    assert.equal(await message.locator('.small').innerText(), 'Released 2026-02-20. You have 0.2.1.');
    assert.equal(await button.innerText(), 'Check for updates');
    assert.equal(await button.isDisabled(), false);
    await h.shot('settings-update-available');
    await page.getByRole('button', { name: 'Download' }).click();
    await h.waitCalls('OpenDownloadPage');

    const cases = [
      [{ current: '0.2.1', latest: '0.2.1', available: false, date: '', url: '' }, 'You are up to date. Latest release: 0.2.1.'],
      [{ current: 'dev', latest: '0.2.1', available: false, date: '', url: '' }, 'You are up to date (development build). Latest release: 0.2.1.'],
      [{ current: 'Dev', latest: '0.2.1', available: false, date: '', url: '' }, 'You are up to date. Latest release: 0.2.1.'],
    ];
    for (const [answer, text] of cases) {
      h.set('CheckUpdate', answer);
      await button.click();
      await message.getByText(text, { exact: true }).waitFor();
    }
    // No release date: the sentence about it is left out.
    h.set('CheckUpdate', { current: '0.2.1', latest: '0.3.0', available: true, date: '', url: '' });
    await button.click();
    await message.locator('.small', { hasText: /^You have 0\.2\.1\.$/ }).waitFor();

    h.set('CheckUpdate', fail("couldn't reach the update server. Check your connection"));
    h.set('OpenDownloadPage', fail('no browser'));
    await page.getByRole('button', { name: 'Download' }).click();
    await page.locator('#toast', { hasText: 'no browser' }).waitFor();
    await button.click();
    await page.locator('#toast', { hasText: "couldn't reach" }).waitFor();
    assert.deepEqual(await toast(page), { text: "couldn't reach the update server. Check your connection", level: 'err' });
    assert.equal(await button.isDisabled(), false);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('setup is started only after its confirmation; a refusal becomes an error toast', async () => {
  const h = await open({ RunSetup: fail('this copy was not installed with setup, so there is nothing to change here') });
  try {
    const { page } = h;
    const questions = [];
    page.on('dialog', (d) => {
      questions.push(d.message());
      void (questions.length === 1 ? d.dismiss() : d.accept());
    });
    await page.getByRole('button', { name: 'Change location…' }).click();
    await until(() => questions.length === 1);
    assert.equal(questions[0], 'Veskari will close and Setup will open so you can choose a new folder. Continue?');
    assert.equal(h.calls('RunSetup').length, 0, 'declined');

    await page.getByRole('button', { name: 'Change location…' }).click();
    await h.waitCalls('RunSetup');
    await page.getByRole('button', { name: 'Uninstall…' }).click();
    await h.waitCalls('RunSetup', 2);
    assert.equal(questions[2], 'Veskari will close and Setup will open to remove it. Continue?');
    assert.deepEqual(h.calls('RunSetup'), [['modify'], ['uninstall']]);
    assert.deepEqual(await toast(page), { text: 'this copy was not installed with setup, so there is nothing to change here', level: 'err' });
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('"Sign out" and "Delete…" reload the page; a declined or failed delete does not', async () => {
  const h = await open({ AuthStatus: signedIn, DeleteSettings: fail('removing the folder: access denied') });
  try {
    const { page } = h;
    const answers = [false, true, true];
    const questions = [];
    page.on('dialog', (d) => {
      questions.push(d.message());
      void (answers[questions.length - 1] ? d.accept() : d.dismiss());
    });
    const loads = () => h.log.filter((c) => c.name === 'AuthStatus').length;

    await page.getByRole('button', { name: 'Delete…' }).click();
    await until(() => questions.length === 1);
    assert.equal(questions[0], 'Sign out and delete the saved settings for this Windows user? You can sign in again afterwards.');
    assert.equal(h.calls('DeleteSettings').length, 0);

    await page.getByRole('button', { name: 'Delete…' }).click();
    await page.locator('#toast', { hasText: 'access denied' }).waitFor();
    assert.deepEqual(await toast(page), { text: 'removing the folder: access denied', level: 'err' });
    const before = loads();
    await h.tick(5000);
    assert.equal(loads(), before, 'no reload after a failure');

    h.set('DeleteSettings', null);
    await page.getByRole('button', { name: 'Delete…' }).click();
    await page.locator('#toast', { hasText: 'Saved settings deleted' }).waitFor();
    assert.deepEqual(await toast(page), { text: 'Saved settings deleted', level: 'ok' });
    assert.equal(await page.getByRole('button', { name: 'Delete…' }).isDisabled(), true, 'no second delete while the page starts over');
    await Promise.all([page.waitForEvent('load'), h.tick(1500)]);
    await page.getByRole('heading', { name: 'Overview', level: 1 }).waitFor();
    assert.equal(h.calls('DeleteSettings').length, 2);

    await showSettings(h);
    await Promise.all([page.waitForEvent('load'), page.locator('main').getByRole('button', { name: 'Sign out' }).click()]);
    assert.equal(h.calls('Logout').length, 1);
    await page.getByRole('heading', { name: 'Overview', level: 1 }).waitFor();
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});
