// The page's frame with fixtures: start-up, sidebar, sign-in, welcome, toasts.
//   node --test tests/page/views/frame.test.mjs
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser, machine, fail, pending } from '../support/harness.mjs';

after(closeBrowser);

const kLabels = ['Overview', 'Processes', 'Cleanup', 'Storage', 'Duplicates', 'Startup', 'Apps', 'Move apps', 'Old versions', 'Drivers', 'Settings'];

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

test('a sidebar button shows its view and carries the current-page mark alone', async () => {
  const h = await openPage({ clock: true });
  try {
    const { page } = h;
    await page.getByRole('heading', { name: 'Overview', level: 1 }).waitFor();
    await page.getByRole('button', { name: 'Drivers' }).click();
    await page.getByRole('heading', { name: 'Drivers', level: 1 }).waitFor();
    assert.deepEqual(await page.locator('#views [aria-current="page"]').allInnerTexts(), ['Drivers']);
    assert.equal(await page.getByRole('heading', { name: 'Overview', level: 1 }).count(), 0);
  } finally {
    await h.close();
  }
});

test('the frame asks for the admin mark and the preferences while the sign-in status is on its way', async () => {
  const auth = pending();
  const h = await openPage({ fixtures: { ...machine, AuthStatus: auth }, clock: true });
  try {
    await h.waitCalls('IsAdmin', 1);
    await h.waitCalls('GetPrefs', 1);
    assert.equal(await h.page.getByRole('heading', { name: 'Overview', level: 1 }).count(), 0, 'no view before the status');
    auth.resolve(machine.AuthStatus);
    await h.page.getByRole('heading', { name: 'Overview', level: 1 }).waitFor();
    await h.page.getByText('Running as admin').waitFor();
    assert.equal(h.calls('IsAdmin').length, 1, 'what was asked early is used, not asked again');
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

const signedIn = { configured: true, user: { subject: '7', name: 'Ana Lind', email: 'ana@example.org', picture: '' }, configPath: 'C:\\x\\auth.json' };
const signedOut = { configured: true, user: null, configPath: 'C:\\x\\auth.json' };

test('a remembered user enters at once, with a chip showing the name and the e-mail as tooltip', async () => {
  const h = await openPage({ fixtures: { ...machine, AuthStatus: signedIn, IsAdmin: false }, clock: true });
  try {
    const { page } = h;
    const chip = page.locator('#user-status .chip');
    await chip.waitFor();
    assert.equal(await chip.innerText(), 'Ana Lind');
    assert.equal(await chip.getAttribute('title'), 'ana@example.org');
    await page.locator('#user-status').getByRole('button', { name: 'Sign out' }).waitFor();
    await page.getByText('Limited: not admin').waitFor();
    assert.equal(await page.locator('#signin').isVisible(), false);
    await page.getByRole('heading', { name: 'Overview', level: 1 }).waitFor();
    assert.deepEqual(await h.axe(), []);
    await h.shot('frame-signed-in');
  } finally {
    await h.close();
  }
});

test('IsAdmin failing reads as not admin; AuthStatus failing enters as if sign-in were off', async () => {
  const h = await openPage({ fixtures: { ...machine, AuthStatus: fail('boom'), IsAdmin: fail('no') }, clock: true });
  try {
    await h.page.getByText('Limited: not admin').waitFor();
    await h.page.getByRole('heading', { name: 'Overview', level: 1 }).waitFor();
    assert.equal(await h.page.locator('#user-status').innerHTML(), '');
  } finally {
    await h.close();
  }
});

test('sign-in screen: Cancel during a pending Login restores it with the cancellation, a new attempt signs in', async () => {
  let login = pending();
  let status = { ...signedOut, error: 'The last sign-in expired.' };
  const h = await openPage({
    fixtures: {
      ...machine,
      AuthStatus: () => status,
      Login: () => login(),
      CancelLogin: () => {
        login.reject('sign-in cancelled');
        return null;
      },
    },
    clock: true,
  });
  try {
    const { page } = h;
    const screen = page.locator('#signin');
    await screen.getByRole('heading', { name: 'veskari' }).waitFor();
    assert.equal(await page.locator('#signin-error').innerText(), 'The last sign-in expired.');
    assert.equal(await page.locator('#signin-message').innerText(), 'Sign in with your Google account to get started.');
    assert.equal(await screen.getByRole('button', { name: 'Cancel' }).isVisible(), false);
    assert.equal(h.calls('GetOverview').length, 0, 'nothing behind the screen is built');
    assert.equal(await page.locator('#app').evaluate((el) => el.inert), true);
    assert.deepEqual(await h.axe(), []);
    await h.shot('signin');

    await screen.getByRole('button', { name: 'Sign in with Google' }).click();
    await page.getByText('Finish signing in in your browser…').waitFor();
    assert.equal(await screen.getByRole('button', { name: 'Sign in with Google' }).isDisabled(), true);
    assert.equal(await page.locator('#signin-error').innerText(), '');
    await h.shot('signin-waiting');
    await screen.getByRole('button', { name: 'Cancel' }).click();
    await page.locator('#signin-error').getByText('sign-in cancelled').waitFor();
    assert.equal(await page.locator('#signin-message').innerText(), 'Sign in with your Google account to get started.');
    assert.equal(await screen.getByRole('button', { name: 'Sign in with Google' }).isEnabled(), true);
    assert.equal(await screen.getByRole('button', { name: 'Cancel' }).isVisible(), false);
    assert.equal(h.calls('CancelLogin').length, 1);

    login = pending();
    await screen.getByRole('button', { name: 'Sign in with Google' }).click();
    status = signedIn;
    login.resolve(signedIn.user);
    await page.locator('#user-status .chip').getByText('Ana Lind').waitFor();
    assert.equal(await screen.isVisible(), false);
    assert.equal(await page.locator('#app').evaluate((el) => el.inert), false);
    await page.getByRole('heading', { name: 'Overview', level: 1 }).waitFor();
    assert.equal(h.calls('Login').length, 2);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('a failed Login shows its message literally and leaves the screen ready', async () => {
  const h = await openPage({ fixtures: { ...machine, AuthStatus: signedOut, Login: fail('<img src=x onerror="window.pwned=1">') }, clock: true });
  try {
    const { page } = h;
    await page.getByRole('button', { name: 'Sign in with Google' }).click();
    await page.locator('#signin-error').getByText('<img src=x onerror="window.pwned=1">').waitFor();
    assert.equal(await page.locator('#signin img').count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Sign in with Google' }).isEnabled(), true);
  } finally {
    await h.close();
  }
});

test('signing out disposes the view, empties the main area and the chip, and shows the sign-in screen', async () => {
  let status = signedIn;
  const h = await openPage({ fixtures: { ...machine, AuthStatus: () => status, Logout: () => ((status = signedOut), null) }, clock: true });
  try {
    const { page } = h;
    await page.getByRole('button', { name: 'Processes' }).click();
    await page.getByRole('button', { name: 'Overview' }).click();
    await page.locator('#main .ov-host').getByText('ANA-LAPTOP').waitFor();
    await page.getByRole('button', { name: 'Sign out' }).click();
    await page.getByRole('button', { name: 'Sign in with Google' }).waitFor();
    assert.equal(h.calls('Logout').length, 1);
    assert.equal(await page.locator('#main').innerHTML(), '');
    assert.equal(await page.locator('#user-status').innerHTML(), '');
    assert.equal(await page.locator('#admin-status').innerText(), 'Running as admin');
    assert.equal(await page.locator('#views [aria-current="page"]').innerText(), 'Overview');
    const polls = h.calls('GetOverview').length;
    await h.tick(12000);
    assert.equal(h.calls('GetOverview').length, polls, 'the Overview stopped polling');
  } finally {
    await h.close();
  }
});

test('welcome dialog: modal over the Overview, focus on its primary button, Tab stays inside, Escape closes it', async () => {
  const h = await openPage({ fixtures: { ...machine, GetPrefs: { welcomed: false, reminderDays: 14, daysSinceTidy: -1 }, MarkWelcomed: fail('disk full') }, clock: true });
  try {
    const { page } = h;
    const dialog = page.getByRole('dialog', { name: 'Welcome to Veskari' });
    await dialog.waitFor();
    const focused = () => page.evaluate(() => document.activeElement?.textContent);
    assert.equal(await focused(), 'Start with Cleanup');
    assert.equal(await page.locator('#app').evaluate((el) => el.inert), true);
    for (const want of ['Look around', 'Start with Cleanup', 'Look around']) {
      await page.keyboard.press('Tab');
      assert.equal(await focused(), want);
    }
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(), 'Start with Cleanup');
    await page.locator('#main .ov-host').getByText('ANA-LAPTOP').waitFor();
    assert.deepEqual(await h.axe(), []);
    await h.shot('welcome');

    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'hidden' });
    await h.waitCalls('MarkWelcomed');
    assert.equal(await page.locator('#app').evaluate((el) => el.inert), false);
    assert.equal(await page.locator('#views [aria-current="page"]').innerText(), 'Overview');
    assert.deepEqual(h.errors, [], 'a failed MarkWelcomed is silent');
  } finally {
    await h.close();
  }
});

test('"Start with Cleanup" closes the welcome and lands on Cleanup; welcomed users never see it', async () => {
  const h = await openPage({ fixtures: { ...machine, GetPrefs: { welcomed: false, reminderDays: 14, daysSinceTidy: -1 } }, clock: true });
  try {
    const { page } = h;
    await page.getByRole('button', { name: 'Start with Cleanup' }).click();
    await page.getByRole('heading', { name: 'Cleanup', level: 1 }).waitFor();
    assert.equal(await page.locator('#views [aria-current="page"]').innerText(), 'Cleanup');
    assert.equal(h.calls('MarkWelcomed').length, 1);
    assert.equal(await page.getByRole('dialog').count(), 0);
  } finally {
    await h.close();
  }
  const again = await openPage({ clock: true });
  try {
    await again.page.locator('#main .ov-host').getByText('ANA-LAPTOP').waitFor();
    await again.waitCalls('GetPrefs', 2);
    assert.equal(await again.page.locator('#welcome').isVisible(), false);
  } finally {
    await again.close();
  }
});

test('a second toast 3 s after the first stays for a full 4 s', async () => {
  const h = await openPage({ clock: true });
  try {
    const { page } = h;
    const select = page.getByRole('combobox', { name: 'How often to remind you to run Cleanup' });
    const toast = page.getByRole('status');
    await select.selectOption('30');
    await toast.getByText('Reminder saved').waitFor();
    await h.tick(3000);
    assert.equal(await toast.isVisible(), true);
    await select.selectOption('0');
    await toast.getByText('Reminders are off').waitFor();
    await h.tick(3900);
    assert.equal(await toast.isVisible(), true, 'the first toast\'s timer was cancelled');
    await h.tick(200);
    await toast.waitFor({ state: 'hidden' });
  } finally {
    await h.close();
  }
});

test('the sidebar can be walked with the keyboard and the skip link leads to the main area', async () => {
  const h = await openPage({ clock: true });
  try {
    const { page } = h;
    await page.locator('#main .ov-host').getByText('ANA-LAPTOP').waitFor();
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Skip to content');
    assert.equal(await page.locator('#skip').isVisible(), true);
    await h.shot('frame-skip-link');
    const seen = [];
    for (let i = 0; i < kLabels.length; i++) {
      await page.keyboard.press('Tab');
      seen.push(await page.evaluate(() => document.activeElement?.textContent));
    }
    assert.deepEqual(seen, kLabels);
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Old versions', level: 1 }).waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Old versions', 'focus stays on the button');
    const outline = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
    assert.equal(outline, 'solid');

    for (let i = 0; i <= kLabels.indexOf('Old versions'); i++) await page.keyboard.press('Shift+Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'skip');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'main');
    assert.deepEqual(await h.axe(), []);
  } finally {
    await h.close();
  }
});

test('clicking the active button rebuilds its view and fetches everything again', async () => {
  const h = await openPage({ clock: true });
  try {
    const { page } = h;
    await page.locator('#main .ov-host').getByText('ANA-LAPTOP').waitFor();
    await h.waitCalls('GetHealth');
    const before = ['GetOverview', 'StartDriverScan', 'GetHealth'].map((n) => h.calls(n).length);
    await page.getByRole('button', { name: 'Overview' }).click();
    await h.waitCalls('GetHealth', 2);
    const after = ['GetOverview', 'StartDriverScan', 'GetHealth'].map((n) => h.calls(n).length);
    assert.deepEqual(after, before.map((n) => n + 1));
  } finally {
    await h.close();
  }
});

test('view switches cross-fade through a view transition, except under reduced motion', async () => {
  const count = () => {
    window.transitions = 0;
    const real = document.startViewTransition?.bind(document);
    if (real) {
      document.startViewTransition = (cb) => {
        window.transitions++;
        return real(cb);
      };
    }
  };
  for (const [reducedMotion, want] of [['no-preference', 1], ['reduce', 0]]) {
    const h = await openPage({ clock: true, reducedMotion, init: count });
    try {
      const { page } = h;
      await page.locator('#main .ov-host').getByText('ANA-LAPTOP').waitFor();
      const start = await page.evaluate(() => window.transitions);
      await page.getByRole('button', { name: 'Apps', exact: true }).click();
      await page.getByRole('heading', { name: 'Apps', level: 1 }).waitFor();
      assert.equal((await page.evaluate(() => window.transitions)) - start, want, reducedMotion);
    } finally {
      await h.close();
    }
  }
});

// The DOM helpers that views share, loaded into a running page.
async function loadUi(h) {
  const path = await import('node:path');
  const { requireWeb, root } = await import('../support/source.mjs');
  const esbuild = requireWeb('esbuild');
  const out = await esbuild.build({
    stdin: { contents: "import * as ui from './ui'; import { render } from './html'; window.__ui = { ...ui, render };", resolveDir: path.join(root, 'web', 'src'), loader: 'ts' },
    bundle: true, format: 'iife', write: false, logLevel: 'error',
  });
  await h.page.evaluate(out.outputFiles[0].text);
}

test('withBusy disables the button with a spinner and the busy label, and restores it on success and failure', async () => {
  const h = await openPage({ clock: true });
  try {
    await loadUi(h);
    const got = await h.page.evaluate(async () => {
      const b = document.createElement('button');
      b.innerHTML = '<b>Clean</b> selected';
      document.getElementById('main').append(b);
      let release;
      const running = window.__ui.withBusy(b, 'Cleaning…', () => new Promise((r) => (release = r)));
      const during = { disabled: b.disabled, text: b.textContent, spinner: !!b.querySelector('.spinner') };
      release(42);
      const result = await running;
      const after = { disabled: b.disabled, html: b.innerHTML };
      let failure = '';
      try {
        await window.__ui.withBusy(b, 'Cleaning…', async () => { throw new Error('needs admin rights'); });
      } catch (e) {
        failure = e.message;
      }
      return { during, result, after, failure, end: { disabled: b.disabled, html: b.innerHTML } };
    });
    assert.deepEqual(got.during, { disabled: true, text: 'Cleaning…', spinner: true });
    assert.equal(got.result, 42);
    assert.deepEqual(got.after, { disabled: false, html: '<b>Clean</b> selected' });
    assert.equal(got.failure, 'needs admin rights');
    assert.deepEqual(got.end, { disabled: false, html: '<b>Clean</b> selected' });
  } finally {
    await h.close();
  }
});

test('the other-account notice names the account in bold, and is empty for the same account or a failure', async () => {
  let other = 'PC01\\<admin>';
  const h = await openPage({ fixtures: { ...machine, OtherAccount: () => other }, clock: true });
  try {
    await loadUi(h);
    const notice = () => h.page.evaluate(async () => (await window.__ui.otherAccountNotice()).markup);
    assert.equal(
      await notice(),
      '<div class="notice warn" role="note">Running as <b>PC01\\&lt;admin&gt;</b>, not the account you are signed in to Windows with. This list is that account\'s, not yours.</div>',
    );
    other = '';
    assert.equal(await notice(), '');
    other = fail('boom');
    assert.equal(await notice(), '');
  } finally {
    await h.close();
  }
});

test('a failing status after signing out shows its message with "Try again", which brings the sign-in screen', async () => {
  let status = signedIn;
  const h = await openPage({
    fixtures: { ...machine, AuthStatus: () => status, Logout: () => ((status = fail("couldn't read the <sign-in> state")), null) },
    clock: true,
  });
  try {
    const { page } = h;
    await page.locator('#main .ov-host').getByText('ANA-LAPTOP').waitFor();
    await page.getByRole('button', { name: 'Sign out' }).click();
    await page.locator('#signin').getByText("couldn't read the <sign-in> state").waitFor();
    assert.equal(await page.locator('#signin').isVisible(), true, 'no blank page');
    const retry = page.getByRole('button', { name: 'Try again' });
    assert.equal(await retry.isVisible(), true);
    assert.equal(await page.getByRole('button', { name: 'Sign in with Google' }).isVisible(), false);
    assert.deepEqual(await h.axe(), []);
    await h.shot('signout-status-failed');

    await retry.click();
    await h.waitCalls('AuthStatus', 3);
    await page.locator('#signin').getByText("couldn't read the <sign-in> state").waitFor();
    status = signedOut;
    await retry.click();
    await page.getByRole('button', { name: 'Sign in with Google' }).waitFor();
    assert.equal(await retry.isVisible(), false);
    assert.equal(await page.locator('#signin-error').innerText(), '');
    assert.equal(await page.locator('#signin-message').innerText(), 'Sign in with your Google account to get started.');
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});
