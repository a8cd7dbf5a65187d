// The Startup view with fixtures: count, suggestion, order, tags and switches.
//   node --test tests/page/views/startup.test.mjs
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser, machine, fail, pending } from '../support/harness.mjs';

after(closeBrowser);

const item = (id, name, enabled, impact, recommend = '', extra = {}) => ({
  id, name, command: `"C:\\Program Files\\${name}\\${name}.exe" --background`, source: 'Registry: HKCU\\...\\Run',
  scope: 'user', enabled, requiresAdmin: false, impact, note: '', recommend, ...extra,
});

// As the back end sends them: by name.
const kItems = [
  item('store|AdobeReader', 'Adobe Reader synchronizer', false, 'medium', 'disable'),
  item('hkcu-run|Discord', 'Discord', true, 'high', 'disable', { note: 'Discord chat. Keep it only if you want to be online as soon as you sign in.' }),
  item('hkcu-run|OneDrive', 'OneDrive', true, 'medium', '', { note: "Syncs files to Microsoft OneDrive. Disable it if you don't use OneDrive." }),
  item('hklm-run|SecurityHealth', 'SecurityHealth', true, 'low', 'keep', {
    scope: 'machine', requiresAdmin: true, source: 'Registry: HKLM\\...\\Run', note: 'Windows Security. Keep it on.',
    command: '%windir%\\system32\\SecurityHealthSystray.exe',
  }),
  item('hkcu-run|Slack', 'Slack', true, 'medium', 'disable'),
  item('hkcu-run|Spotify', 'Spotify', true, 'medium', 'disable'),
  item('hkcu-run|Steam', 'Steam', true, 'high', 'disable'),
  item('task|\\Teams', 'Teams', true, 'high', 'disable'),
  item('user-folder|Tool.lnk', 'Tool <beta>', false, 'low'),
  item('hkcu-run|Zoom', 'Zoom', true, 'medium', 'disable'),
];

async function open(fixtures = {}) {
  const h = await openPage({ fixtures: { ...machine, ListStartup: kItems, SetStartupEnabled: null, ...fixtures }, clock: true });
  await showStartup(h);
  return h;
}

async function showStartup(h) {
  await h.page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Startup' }).click();
  await h.page.getByRole('heading', { name: 'Startup' }).waitFor();
  await h.page.locator('.st-list .st-row, .st-list p:not(:has-text("Loading"))').first().waitFor();
}

async function axe(h) {
  await h.page.waitForTimeout(400);
  return h.axe();
}

const rowNames = (page) => page.locator('.st-row .st-title b').allInnerTexts();
const sw = (page, name) => page.getByRole('switch', { name: `${name} starts with Windows` });
const row = (page, name) => page.locator('.st-row', { has: sw(page, name) });
const toast = async (page) => ({ text: await page.locator('#toast').innerText(), level: await page.locator('#toast').getAttribute('data-level') });

test('the list shows the count, the first four suggestions, and sorts enabled, heavy, then by name', async () => {
  const h = await open();
  try {
    const { page } = h;
    assert.equal(await page.locator('.st-count').innerText(), '8 of 10 enabled');
    assert.equal(await page.locator('.st-suggest').innerText(),
      '6 enabled programs are usually safe to turn off (Discord, Slack, Spotify, Steam, …). Look for the suggested tag below.');
    assert.equal(await page.locator('.st-suggest .tag').innerText(), 'suggested');
    assert.deepEqual(await rowNames(page), [
      'Discord', 'Steam', 'Teams', 'OneDrive', 'Slack', 'Spotify', 'Zoom', 'SecurityHealth', 'Adobe Reader synchronizer', 'Tool <beta>',
    ]);

    const tags = (name) => row(page, name).locator('.tag').allInnerTexts();
    assert.deepEqual(await tags('Steam'), ['you', 'high impact', 'suggested: turn off']);
    assert.deepEqual(await tags('SecurityHealth'), ['all users', 'low impact', 'best to keep']);
    assert.deepEqual(await tags('Adobe Reader synchronizer'), ['you', 'medium impact'], 'a disabled item is not suggested');
    assert.equal(await row(page, 'Steam').locator('.tag.impact-high').getAttribute('title'),
      'Rough effect on sign-in time, based on what this program usually does');
    assert.equal(await row(page, 'OneDrive').locator('.tag.impact-medium').count(), 1);
    assert.equal(await row(page, 'SecurityHealth').locator('.st-note').innerText(), 'Windows Security. Keep it on.');
    assert.equal(await row(page, 'Slack').locator('.st-note').count(), 0, 'no note line when the note is empty');
    const command = row(page, 'Steam').locator('.st-command');
    assert.equal(await command.innerText(), '"C:\\Program Files\\Steam\\Steam.exe" --background');
    assert.equal(await command.getAttribute('title'), '"C:\\Program Files\\Steam\\Steam.exe" --background');
    assert.match(await row(page, 'SecurityHealth').innerText(), /Registry: HKLM\\\.\.\.\\Run/);

    assert.equal(await sw(page, 'Steam').isChecked(), true);
    assert.equal(await sw(page, 'Tool <beta>').isChecked(), false);
    assert.equal(await row(page, 'Steam').locator('label.switch').getAttribute('title'), 'Disable');
    assert.equal(await row(page, 'Tool <beta>').locator('label.switch').getAttribute('title'), 'Enable');
    assert.deepEqual(await axe(h), []);
    await h.shot('startup');
  } finally {
    await h.close();
  }
});

test('the suggestion names one program in the singular and disappears with none', async () => {
  const h = await open({ ListStartup: [kItems[1], kItems[2]] });
  try {
    const { page } = h;
    assert.equal(await page.locator('.st-suggest').innerText(),
      '1 enabled program is usually safe to turn off (Discord). Look for the suggested tag below.');

    const four = kItems.filter((i) => ['Discord', 'Slack', 'Spotify', 'Steam'].includes(i.name));
    h.set('ListStartup', four);
    await showStartup(h);
    await page.locator('.st-count').getByText('4 of 4 enabled').waitFor();
    assert.equal(await page.locator('.st-suggest').innerText(),
      '4 enabled programs are usually safe to turn off (Discord, Slack, Spotify, Steam). Look for the suggested tag below.');

    h.set('ListStartup', [kItems[0], kItems[2]]);
    await showStartup(h);
    await page.locator('.st-count').getByText('1 of 2 enabled').waitFor();
    assert.equal(await page.locator('.st-suggest').innerHTML(), '');
  } finally {
    await h.close();
  }
});

test('flipping a switch saves it, says so and redraws; the switch is disabled while it saves', async () => {
  const save = pending();
  const h = await open({ SetStartupEnabled: save });
  try {
    const { page } = h;
    await sw(page, 'Steam').click();
    await h.waitCalls('SetStartupEnabled', 1);
    assert.deepEqual(h.calls('SetStartupEnabled'), [['hkcu-run|Steam', false]]);
    assert.equal(await sw(page, 'Steam').isDisabled(), true);
    save.resolve(null);
    await page.locator('#toast').getByText('Steam disabled').waitFor();
    assert.equal((await toast(page)).level, 'ok');
    assert.equal(await page.locator('.st-count').innerText(), '7 of 10 enabled');
    assert.match(await page.locator('.st-suggest').innerText(), /^5 enabled programs .*\(Discord, Slack, Spotify, Teams, …\)/);
    assert.deepEqual((await rowNames(page)).slice(-3), ['Steam', 'Adobe Reader synchronizer', 'Tool <beta>'], 'off, it moves among the disabled');
    assert.deepEqual(await row(page, 'Steam').locator('.tag').allInnerTexts(), ['you', 'high impact']);
    assert.equal(await sw(page, 'Steam').isEnabled(), true);
    assert.equal(await sw(page, 'Steam').isChecked(), false);

    h.set('SetStartupEnabled', null);
    await sw(page, 'Tool <beta>').click();
    await page.locator('#toast').getByText('Tool <beta> enabled').waitFor();
    assert.deepEqual(h.calls('SetStartupEnabled')[1], ['user-folder|Tool.lnk', true]);
    assert.equal(await sw(page, 'Tool <beta>').isChecked(), true);
    assert.equal(h.calls('ListStartup').length, 1, 'nothing is fetched again after a switch');
    assert.deepEqual(await axe(h), []);
    await h.shot('startup-after-switch');
  } finally {
    await h.close();
  }
});

test('a failed switch returns to its position with an err toast', async () => {
  const h = await open({ SetStartupEnabled: fail('this item applies to all users; restart as admin to change it') });
  try {
    const { page } = h;
    await sw(page, 'SecurityHealth').focus();
    await page.keyboard.press('Space');
    await page.locator('#toast').getByText('this item applies to all users; restart as admin to change it').waitFor();
    assert.equal((await toast(page)).level, 'err');
    assert.equal(await sw(page, 'SecurityHealth').isChecked(), true);
    assert.equal(await sw(page, 'SecurityHealth').isEnabled(), true);
    assert.equal(await page.locator('.st-count').innerText(), '8 of 10 enabled');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'SecurityHealth starts with Windows');
  } finally {
    await h.close();
  }
});

test('a failing list shows its message; an empty one says so; another account gets the notice', async () => {
  const h = await open({ ListStartup: fail('sign in required'), OtherAccount: 'PC01\\admin' });
  try {
    const { page } = h;
    await page.locator('.st-list p.error').getByText('sign in required').waitFor();
    await page.locator('#main .notice b').getByText('PC01\\admin').waitFor();

    h.set('ListStartup', null);
    await showStartup(h);
    await page.locator('.st-list').getByText('No startup programs found.').waitFor();
    assert.equal(await page.locator('.st-count').innerText(), '0 of 0 enabled');
    assert.equal(await page.locator('.st-suggest').innerHTML(), '');
  } finally {
    await h.close();
  }
});

test('a switch that is saving keeps its new position and stays disabled when another switch redraws the list', async () => {
  const steam = pending();
  const h = await open({ SetStartupEnabled: (args) => (args[0] === 'hkcu-run|Steam' ? steam() : null) });
  try {
    const { page } = h;
    await sw(page, 'Steam').click();
    await h.waitCalls('SetStartupEnabled', 1);
    await sw(page, 'Discord').click();
    await page.locator('#toast').getByText('Discord disabled').waitFor();
    assert.equal(await sw(page, 'Steam').isChecked(), false, 'still showing the position being saved');
    assert.equal(await sw(page, 'Steam').isDisabled(), true, 'still saving');
    await sw(page, 'Steam').click({ force: true });
    assert.equal(h.calls('SetStartupEnabled').length, 2, 'a saving switch takes no second flip');

    steam.resolve(null);
    await page.locator('#toast').getByText('Steam disabled').waitFor();
    assert.equal(await sw(page, 'Steam').isChecked(), false);
    assert.equal(await sw(page, 'Steam').isEnabled(), true);
    assert.equal(await page.locator('.st-count').innerText(), '6 of 10 enabled');
  } finally {
    await h.close();
  }
});

test('a switch that fails after another switch redrew the list goes back to where it was', async () => {
  const steam = pending();
  const h = await open({ SetStartupEnabled: (args) => (args[0] === 'hkcu-run|Steam' ? steam() : null) });
  try {
    const { page } = h;
    await sw(page, 'Steam').click();
    await h.waitCalls('SetStartupEnabled', 1);
    await sw(page, 'Discord').click();
    await page.locator('#toast').getByText('Discord disabled').waitFor();
    steam.reject('access denied');
    await page.locator('#toast').getByText('access denied').waitFor();
    assert.equal(await sw(page, 'Steam').isChecked(), true);
    assert.equal(await sw(page, 'Steam').isEnabled(), true);
    assert.equal(await page.locator('.st-count').innerText(), '7 of 10 enabled');
  } finally {
    await h.close();
  }
});

test('rows are parted by one line each, whatever the other views style', async () => {
  const h = await open();
  try {
    const lines = await h.page.locator('.st-list .st-row').evaluateAll((rows) =>
      rows.map((r) => {
        const own = parseFloat(getComputedStyle(r).borderTopWidth) > 0 ? 1 : 0;
        const before = getComputedStyle(r, '::before');
        const drawn = before.content !== 'none' && parseFloat(before.borderTopWidth) > 0 ? 1 : 0;
        return own + drawn;
      }),
    );
    assert.equal(lines.length, kItems.length);
    assert.deepEqual(lines, [0, ...Array(kItems.length - 1).fill(1)]);
  } finally {
    await h.close();
  }
});
