// Every view in a narrow window (half a screen at high display scaling) and
// in the default one: at 480 px nothing runs off to the side, nothing is cut
// off by its card or overlaps another control, and the sidebar has become a
// bar whose buttons all show; screenshots of every view at 480 and 1100 px.
//   node --test tests/e2e/narrow.test.mjs
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser, machine } from './harness.mjs';

after(closeBrowser);

const GiB = 1024 ** 3;
const kLong = 'a folder name long enough to need the whole width of a narrow window and then some more';

// One fixture table rich enough to fill every view: long names, tags,
// warnings, buttons in every row.
const fixtures = {
  ...machine,
  GetPrefs: { welcomed: true, reminderDays: 14, daysSinceTidy: 40 },
  GetHealth: { score: 72, label: 'Needs a little attention', issues: [
    { level: 'warn', title: 'C: is getting full', detail: 'Less than 20% is free. See what is using the space.', view: 'storage', action: 'See what uses space' },
    { level: 'warn', title: 'No cleanup for 40 days', detail: 'Temporary files pile up.', view: 'cleanup', action: 'Run Cleanup' },
  ] },
  GetOverview: { ...machine.GetOverview, hints: [
    { level: 'warn', message: '14 programs launch at startup. Turning some off makes sign-in faster.' },
    { level: 'info', message: 'Windows is up to date.' },
  ] },
  DriverScanState: { updates: [{ id: 'u1', title: 'Intel Corporation - Display - 31.0.101.5186', manufacturer: 'Intel', model: '', class: 'Display', date: '2024-01-15', needsEula: false }], checkedAt: 1772441400000, checking: false },
  StartDriverScan: { updates: [
    { id: 'u1', title: 'Intel Corporation - Display - 31.0.101.5186', manufacturer: 'Intel', model: '', class: 'Display', date: '2024-01-15', needsEula: false },
    { id: 'u2', title: 'Realtek Semiconductor Corp. - MEDIA - 6.0.9600.1', manufacturer: 'Realtek', model: '', class: 'MEDIA', date: '', needsEula: true },
  ], checkedAt: 1772441400000, checking: false },
  ListDrivers: [
    { device: 'NVIDIA GeForce RTX 3060 Laptop GPU', class: 'DISPLAY', provider: 'NVIDIA', version: '31.0.15.3623', date: '2023-06-15', signed: true, infName: 'oem1.inf' },
    { device: 'Generic USB Hub', class: 'USB', provider: '(Standard USB HUBs)', version: '10.0.22621.1', date: '2006-06-21', signed: false, infName: 'usb.inf' },
  ],
  NetworkMetered: false,
  ScanCleanup: [
    { id: 'user-temp', name: 'Your temp files', description: 'Files programs left in your temp folder.', requiresAdmin: false, available: true, bytes: GiB, files: 1234 },
    { id: 'windows-temp', name: 'Windows temp files', description: 'Files Windows left in its temp folder.', requiresAdmin: true, available: false, bytes: 0, files: 0, error: 'needs admin rights' },
  ],
  RunCleanup: null,
  AnalyzeFolder: { path: 'C:\\', total: 100 * GiB, partial: false, skipped: 2, entries: [
    { name: 'Users', path: 'C:\\Users', size: 80 * GiB, files: 123456, isDir: true, hint: 'User accounts: documents, downloads and app data.' },
    { name: kLong, path: `C:\\${kLong}`, size: 15 * GiB, files: 12, isDir: true, hint: '' },
    { name: 'pagefile.sys', path: 'C:\\pagefile.sys', size: 5 * GiB, files: 1, isDir: false, hint: '' },
  ] },
  GetStorageSuggestions: [
    { id: 'cleanup', title: 'Run Cleanup', detail: 'Temporary files and caches Windows and apps rebuild when needed.', size: 2 * GiB, action: 'cleanup', view: 'cleanup', path: '', dest: '', safety: 'safe' },
    { id: 'move', title: 'Move Big Game to D:', detail: 'Uses 40.0 GB on C:. A link is left behind so it keeps working.', size: 40 * GiB, action: 'move', view: 'move', path: 'C:\\Games\\Big', dest: 'D:', safety: 'safe' },
    { id: 'downloads', title: 'Look through your Downloads', detail: 'Old installers pile up here.', size: 9 * GiB, action: 'review', view: '', path: 'C:\\Users\\ana\\Downloads', dest: '', safety: 'review' },
  ],
  LargestFiles: { files: [], partial: false },
  RevealInExplorer: null,
  ListStartup: [
    { id: 'hkcu-run|Discord', name: 'Discord', command: `"C:\\Users\\ana\\AppData\\Local\\Discord\\${kLong}\\Update.exe" --processStart Discord.exe`, source: 'Registry: HKCU\\...\\Run', scope: 'user', enabled: true, requiresAdmin: false, impact: 'high', note: 'Discord chat. Keep it only if you want to be online as soon as you sign in.', recommend: 'disable' },
    { id: 'hklm-run|SecurityHealth', name: 'SecurityHealth', command: '%windir%\\system32\\SecurityHealthSystray.exe', source: 'Registry: HKLM\\...\\Run', scope: 'machine', enabled: true, requiresAdmin: true, impact: 'low', note: '', recommend: 'keep' },
  ],
  SetStartupEnabled: null,
  ListApps: [
    { id: 'lm32|{VC}', name: 'Microsoft Visual C++ 2015-2022 Redistributable (x64)', version: '14.40.33810.0', publisher: 'Microsoft Corporation', size: 25 * 1024 ** 2, installDate: '2024-05-01', drive: 'C:', shared: true },
    { id: 'lm|steam', name: 'Steam', version: '2.10.91.91', publisher: 'Valve Corporation', size: 2 * GiB, installDate: '2024-11-20', drive: 'C:', shared: false },
  ],
  UninstallApp: null,
  ScanInstalls: [
    { name: 'Big Game', publisher: 'Studio & Co', path: `C:\\Games\\${kLong}`, drive: 'C:', size: 40 * GiB, movable: true, reason: '', movedTo: '', broken: false },
    { name: 'Moved Tool', publisher: '', path: 'C:\\Program Files\\Moved Tool', drive: 'C:', size: GiB, movable: true, reason: '', movedTo: 'D:\\Moved Programs\\Moved Tool', broken: false },
    { name: 'Guard VPN', publisher: 'Guard', path: 'C:\\Program Files\\Guard VPN', drive: 'C:', size: 0, movable: false, reason: 'Security, VPN or driver software. Moving it can break protection or hardware', movedTo: '', broken: false },
  ],
  ScanLeftovers: [{ path: `D:\\Moved Programs\\${kLong}`, drive: 'D:', size: 3 * GiB }],
  ScanOldVersions: [
    { id: 'lm|{A}', name: 'Zoom Workplace', version: '5.17.11', publisher: 'Zoom Video Communications', size: 300 * 1024 ** 2, newer: 'Zoom Workplace (6.2.3)' },
  ],
  UninstallOldVersion: null,
  AppInfo: {
    version: '0.2.1', admin: false,
    install: { installed: true, hasUninstall: true, dir: 'C:\\Program Files\\Veskari', exe: 'C:\\Program Files\\Veskari\\veskari.exe', settingsDir: 'C:\\Users\\ana\\AppData\\Roaming\\veskari' },
  },
  AuthStatus: { configured: true, user: { subject: '7', name: 'Ana Lind', email: 'ana@example.org', picture: '' }, configPath: 'C:\\x\\auth.json' },
};

// How each view is shown, and what says it has its content.
const kViews = [
  { key: 'overview', label: 'Overview', ready: '.ov-health' },
  { key: 'overview-cpu', label: 'Overview', ready: '.ov-tips', then: (page) => page.locator('[data-open="cpu"]').click() },
  { key: 'processes', label: 'Processes', ready: 'tr[data-pid]' },
  { key: 'cleanup', label: 'Cleanup', ready: '.cl-row' },
  { key: 'storage', label: 'Storage', ready: '.sg-srow', then: (page) => page.getByRole('button', { name: 'Analyse' }).click() },
  { key: 'startup', label: 'Startup', ready: '.st-row' },
  { key: 'apps', label: 'Apps', ready: '.ap-table' },
  { key: 'move', label: 'Move apps', ready: '.mv-table' },
  { key: 'oldversions', label: 'Old versions', ready: '.ol-table' },
  { key: 'drivers', label: 'Drivers', ready: '.dr-group', then: (page) => page.locator('.dr-group summary').first().click() },
  { key: 'settings', label: 'Settings', ready: '.se-section' },
];

async function show(width, view) {
  const h = await openPage({ fixtures, viewport: { width, height: 800 }, reducedMotion: 'reduce' });
  await h.page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: view.label, exact: true }).click();
  await h.page.getByRole('heading', { name: view.label, level: 1 }).waitFor();
  if (view.key === 'storage') await h.page.locator('[data-drive] option').first().waitFor({ state: 'attached' });
  if (view.then) await view.then(h.page);
  await h.page.locator(`#main ${view.ready}`).first().waitFor();
  // Late answers (suggestions, the second process listing) settle.
  await h.page.waitForTimeout(300);
  return h;
}

// What the page draws wrong in a narrow window, as sentences; empty when all is well.
function layoutFaults() {
  const faults = [];
  const width = window.innerWidth;
  const root = document.scrollingElement;
  if (root.scrollWidth > width) faults.push(`the page is ${root.scrollWidth} px wide in a ${width} px window`);
  const main = document.getElementById('main');
  if (main.scrollWidth > main.clientWidth + 1) faults.push(`the main area scrolls sideways (${main.scrollWidth} > ${main.clientWidth})`);
  const name = (el) => `${el.tagName.toLowerCase()}${el.className && typeof el.className === 'string' ? `.${el.className.trim().split(/\s+/).join('.')}` : ''} "${(el.innerText || el.getAttribute('aria-label') || el.placeholder || '').trim().slice(0, 30)}"`;
  const shown = (el) => {
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden' && !el.closest('[hidden], details:not([open]) > :not(summary)');
  };
  // Tables may scroll inside their own frame; everything else must fit.
  const controls = [...document.querySelectorAll('#main :is(button, input, select, h1, h2, .card, .panel, .tag, .notice, .tip), nav button')]
    .filter((el) => shown(el) && !el.closest('.table-scroll, .sr-only'))
    .filter((el) => !(el.matches('input[type="checkbox"]') && getComputedStyle(el).opacity === '0'));
  for (const el of controls) {
    const r = el.getBoundingClientRect();
    if (r.left < -0.5 || r.right > width + 0.5) faults.push(`${name(el)} runs outside the window (${Math.round(r.left)}..${Math.round(r.right)})`);
    const frame = el.parentElement?.closest('.card, .panel');
    if (frame) {
      const f = frame.getBoundingClientRect();
      if (r.left < f.left - 0.5 || r.right > f.right + 0.5) faults.push(`${name(el)} is cut off by its ${name(frame)}`);
    }
  }
  const small = controls.filter((el) => el.matches('button, input, select, .tag'));
  for (let i = 0; i < small.length; i++) {
    for (let j = i + 1; j < small.length; j++) {
      if (small[i].contains(small[j]) || small[j].contains(small[i])) continue;
      const a = small[i].getBoundingClientRect();
      const b = small[j].getBoundingClientRect();
      const x = Math.min(a.right, b.right) - Math.max(a.left, b.left);
      const y = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
      if (x > 1 && y > 1) faults.push(`${name(small[i])} overlaps ${name(small[j])}`);
    }
  }
  return faults;
}

for (const view of kViews) {
  test(`${view.key} at 480 px: whole, nothing outside the window, cut off or overlapping`, async () => {
    const h = await show(480, view);
    try {
      const { page } = h;
      assert.deepEqual(await page.evaluate(layoutFaults), []);
      await h.shot(`narrow-${view.key}-480`);
      assert.deepEqual(h.errors, []);
    } finally {
      await h.close();
    }
  });
}

test('every view at 1100 px, for the screenshots beside the narrow ones', async () => {
  for (const view of kViews) {
    const h = await show(1100, view);
    try {
      assert.deepEqual(await h.page.evaluate(layoutFaults), [], view.key);
      await h.shot(`wide-${view.key}-1100`);
    } finally {
      await h.close();
    }
  }
});

test('at 480 px the sidebar is a bar across the top: every view button shows, and keyboard focus is drawn', async () => {
  const h = await show(480, kViews[0]);
  try {
    const { page } = h;
    const nav = await page.getByRole('navigation', { name: 'Main' }).boundingBox();
    const main = await page.locator('#main').boundingBox();
    assert.ok(nav.width >= 470, `the bar spans the window (${nav.width} px)`);
    assert.ok(main.y >= nav.y + nav.height - 1, 'the main area starts under the bar');
    assert.ok(nav.height <= 170, `the bar leaves the window to the view (${nav.height} px)`);
    const buttons = page.locator('#views button');
    assert.equal(await buttons.count(), 10);
    for (const b of await buttons.all()) {
      const r = await b.boundingBox();
      assert.ok(r.x >= 0 && r.x + r.width <= 480 && r.y >= 0 && r.y + r.height <= nav.y + nav.height, `${await b.innerText()} shows whole`);
    }
    await page.locator('#main').focus();
    await page.keyboard.press('Shift+Tab');
    const focused = await page.evaluate(() => {
      const el = document.activeElement;
      const style = getComputedStyle(el);
      return { text: el.textContent.trim(), outline: `${style.outlineStyle} ${style.outlineWidth}` };
    });
    assert.equal(focused.outline, 'solid 3px', `focus on "${focused.text}" is drawn`);
    await page.getByRole('button', { name: 'Cleanup', exact: true }).click();
    await page.getByRole('heading', { name: 'Cleanup', level: 1 }).waitFor();
    assert.deepEqual(await h.axe(), []);
  } finally {
    await h.close();
  }
});

test('the focus ring of a sidebar button is whole, in the bar and in the full sidebar', async () => {
  for (const width of [480, 1100]) {
    const h = await show(width, kViews[0]);
    try {
      const { page } = h;
      await page.getByRole('button', { name: 'Processes', exact: true }).focus();
      await page.keyboard.press('Shift+Tab');
      await page.keyboard.press('Tab');
      const cut = await page.evaluate(() => {
        const el = document.activeElement;
        const style = getComputedStyle(el);
        const ring = parseFloat(style.outlineWidth) + parseFloat(style.outlineOffset);
        const r = el.getBoundingClientRect();
        const sides = [];
        // The nearest ancestor that clips its content cuts the ring at its padding box.
        for (let box = el.parentElement; box; box = box.parentElement) {
          const s = getComputedStyle(box);
          if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
          const b = box.getBoundingClientRect();
          const left = b.left + box.clientLeft;
          const right = left + box.clientWidth;
          if (r.left - ring < left - 0.5) sides.push(`left by ${box.className}`);
          if (r.right + ring > right + 0.5) sides.push(`right by ${box.className}`);
          break;
        }
        return { text: el.textContent.trim(), outline: style.outlineStyle, sides };
      });
      assert.equal(cut.text, 'Processes');
      assert.equal(cut.outline, 'solid', `${width} px: the ring is drawn`);
      assert.deepEqual(cut.sides, [], `${width} px: the ring is cut`);
    } finally {
      await h.close();
    }
  }
});
