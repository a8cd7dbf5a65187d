// One fixture table rich enough to fill every view, and how each view of the
// view table is opened until it shows its content: for the tests that go
// through them all.
import { openPage, machine } from './harness.mjs';
import { importPage } from './source.mjs';

const GiB = 1024 ** 3;
const kLong = 'a folder name long enough to need the whole width of a narrow window and then some more';

// One fixture table rich enough to fill every view: long names, tags,
// warnings, buttons in every row.
export const fixtures = {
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
  // A folder mostly online only in OneDrive for work, and a sparse disk image.
  AnalyzeFolder: { path: 'C:\\', total: 100 * GiB, partial: false, skipped: 2, allocated: 86.5 * GiB, cloud: 9 * GiB, entries: [
    { name: 'Users', path: 'C:\\Users', size: 80 * GiB, files: 123456, isDir: true, hint: 'User accounts: documents, downloads and app data.', allocated: 80 * GiB, cloud: 0 },
    { name: `OneDrive - ${kLong}`, path: `C:\\OneDrive - ${kLong}`, size: 10 * GiB, files: 12, isDir: true, hint: '', allocated: GiB, cloud: 9 * GiB },
    { name: 'pagefile.sys', path: 'C:\\pagefile.sys', size: 5 * GiB, files: 1, isDir: false, hint: '', allocated: 5 * GiB, cloud: 0 },
    { name: 'disk.vhdx', path: 'C:\\disk.vhdx', size: 5 * GiB, files: 1, isDir: false, hint: '', allocated: 0.5 * GiB, cloud: 0 },
  ] },
  GetStorageSuggestions: [
    { id: 'cleanup', title: 'Run Cleanup', detail: 'Temporary files and caches Windows and apps rebuild when needed.', size: 2 * GiB, action: 'cleanup', view: 'cleanup', path: '', dest: '', safety: 'safe' },
    { id: 'move', title: 'Move Big Game to D:', detail: 'Uses 40.0 GB on C:. A link is left behind so it keeps working.', size: 40 * GiB, action: 'move', view: 'move', path: 'C:\\Games\\Big', dest: 'D:', safety: 'safe' },
    { id: 'downloads', title: 'Look through your Downloads', detail: 'Old installers pile up here.', size: 9 * GiB, action: 'review', view: '', path: 'C:\\Users\\ana\\Downloads', dest: '', safety: 'review' },
  ],
  AnalyzeTree: { path: 'C:\\', total: 100 * GiB, partial: false, skipped: 2, oldBytes: 7 * GiB, allocated: 100 * GiB, cloud: 0,
    tree: { name: 'C:\\', size: 100 * GiB, files: 123470, isDir: true, allocated: 100 * GiB, children: [
      { name: 'Users', size: 60 * GiB, files: 123456, isDir: true, allocated: 60 * GiB },
      { name: kLong, size: 15 * GiB, files: 12, isDir: true, allocated: 15 * GiB },
      { name: 'movie.mkv', size: 9 * GiB, files: 1, isDir: false, allocated: 9 * GiB },
      { name: 'backup.zip', size: 6 * GiB, files: 1, isDir: false, allocated: 6 * GiB },
      { name: 'pagefile.sys', size: 5 * GiB, files: 1, isDir: false, allocated: 5 * GiB },
      { name: 'photo.jpg', size: 3 * GiB, files: 1, isDir: false, allocated: 3 * GiB },
      { name: 'report.pdf', size: 1 * GiB, files: 1, isDir: false, allocated: 1 * GiB },
      { name: '', size: 1 * GiB, files: 3, isDir: false, allocated: 1 * GiB, other: true },
    ] },
    types: [{ ext: '.mkv', bytes: 30 * GiB, files: 4 }, { ext: '.zip', bytes: 20 * GiB, files: 9 }, { ext: '', bytes: 50 * GiB, files: 123000, other: true }] },
  // Snapshots of C:\ old enough for "What changed", one of them damaged.
  ListSnapshots: [
    { id: 'c-jan', path: 'C:\\', taken: '2026-01-15T12:00:00Z', total: 96 * GiB, files: 120000, allocated: 96 * GiB, automatic: true, skipped: 0 },
    { id: 'c-dec', path: 'C:\\', taken: '2025-12-01T12:00:00Z', total: 90 * GiB, files: 110000, allocated: 90 * GiB, automatic: false, skipped: 4 },
    { id: 'bad', path: '', taken: '2025-11-01T12:00:00Z', total: 0, files: 0, allocated: 0, automatic: false, skipped: 0, error: 'damaged: the checksum does not match' },
  ],
  CompareSnapshots: { path: 'C:\\', from: '2026-01-15T12:00:00Z', to: '2026-03-02T09:00:00Z', totalChange: 4 * GiB, fromId: 'c-jan', toId: '', omitted: 310, changes: [
    { path: `C:\\${kLong}`, before: 0, after: 15 * GiB, change: 15 * GiB, kind: 'new' },
    { path: 'C:\\Users\\ana\\Downloads', before: 2 * GiB, after: 5 * GiB, change: 3 * GiB, kind: 'grew' },
    { path: 'C:\\Windows\\SoftwareDistribution\\Download', before: 6 * GiB, after: GiB, change: -5 * GiB, kind: 'shrank' },
    { path: `C:\\Old\\${kLong}`, before: 9 * GiB, after: 0, change: -9 * GiB, kind: 'gone' },
  ] },
  GetCleanupKeep: ['user-temp:*.log'],
  FindDuplicates: { path: 'C:\\', wastedBytes: 6 * GiB + 2 * 1024 ** 2, filesScanned: 123456, bytesRead: 40 * GiB, partial: true, skipped: 3, groups: [
    { size: 3 * GiB, wasted: 6 * GiB, files: [
      { path: `C:\\Users\\ana\\Videos\\${kLong}\\holiday.mkv`, modified: '2024-05-01T10:00:00Z' },
      { path: 'C:\\Users\\ana\\Downloads\\holiday.mkv', modified: '2025-01-12T08:30:00Z' },
      { path: `D:\\Backup\\${kLong}\\${kLong}.mkv`, modified: '2025-02-03T18:00:00Z' },
    ] },
    { size: 2 * 1024 ** 2, wasted: 2 * 1024 ** 2, files: [
      { path: 'C:\\Users\\ana\\Pictures\\cat.jpg', modified: '2023-07-07T07:07:07Z' },
      { path: 'C:\\Users\\ana\\Desktop\\cat (1).jpg', modified: '2023-07-08T07:07:07Z' },
    ] },
  ] },
  CancelDuplicates: null,
  RecycleDuplicates: { recycled: [], freed: 0, refused: [] },
  LargestFiles: { files: [
    { name: 'disk.vhdx', path: 'C:\\disk.vhdx', size: 5 * GiB, files: 1, isDir: false, hint: '', allocated: 0.5 * GiB, cloud: 0 },
    { name: `${kLong}.mkv`, path: `C:\\OneDrive - ${kLong}\\${kLong}.mkv`, size: 4 * GiB, files: 1, isDir: false, hint: '', allocated: 0, cloud: 4 * GiB },
    { name: 'report.pdf', path: 'C:\\Users\\ana\\report.pdf', size: GiB, files: 1, isDir: false, hint: '', allocated: GiB, cloud: 0 },
  ], partial: false },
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

// What says each view of the view table has its content, and how it gets
// there: a view's first way is named by its key, any further one by its own.
const kWays = {
  overview: [{ ready: '.ov-health' }, { key: 'overview-cpu', ready: '.ov-tips', then: (page) => page.locator('[data-open="cpu"]').click() }],
  processes: [{ ready: 'tr[data-pid]' }],
  cleanup: [{ ready: '.cl-row' }],
  storage: [
    { ready: '.sg-srow', then: (page) => page.getByRole('button', { name: 'Analyse' }).click() },
    { key: 'storage-biggest', ready: '.sg-cloud-tag', then: async (page) => {
      await page.getByRole('button', { name: 'Analyse' }).click();
      await page.getByText('Total in this folder').waitFor();
      await page.getByRole('button', { name: 'Biggest files here' }).click();
      await page.locator('.sg-cloud-tag').first().scrollIntoViewIfNeeded();
    } },
    { key: 'storage-snapshots', ready: '[data-changes="pair"] .sg-chg', then: async (page) => {
      await page.getByRole('button', { name: 'Analyse' }).click();
      await page.getByText('Total in this folder').waitFor();
      await page.getByRole('button', { name: 'Snapshots' }).click();
      await page.locator('.sg-snap input[type="checkbox"]').nth(0).check();
      await page.locator('.sg-snap input[type="checkbox"]').nth(1).check();
      await page.getByRole('button', { name: 'Compare the two chosen' }).click();
      // The answer takes the keyboard, and the scrolling with it; back to the top.
      await page.locator('[data-changes="pair"] .sg-chg').first().waitFor();
      await page.locator('#main').evaluate((main) => void (main.scrollTop = 0));
    } },
    { key: 'storage-growth', ready: '.sg-tm-cell.sg-tm-new', then: async (page) => {
      await page.getByRole('button', { name: 'Analyse' }).click();
      await page.getByRole('combobox', { name: 'Colour by' }).selectOption('c-jan');
      await page.locator('.sg-tm-cell.sg-tm-new').waitFor();
      await page.locator('#main').evaluate((main) => void (main.scrollTop = 0));
    } },
  ],
  duplicates: [{ ready: '.du-group', then: async (page) => {
    await page.waitForFunction(() => document.querySelector('#du-folder')?.value);
    await page.getByRole('button', { name: 'Find duplicates' }).click();
  } }],
  startup: [{ ready: '.st-row' }],
  apps: [{ ready: '.ap-table' }],
  move: [{ ready: '.mv-table' }],
  oldversions: [{ ready: '.ol-table' }],
  drivers: [{ ready: '.dr-group', then: (page) => page.locator('.dr-group summary').first().click() }],
  settings: [{ ready: '.se-section' }],
};

// The views in sidebar order, as web/src/viewtable.ts lists them.
export const kViewTable = (await importPage('viewtable')).kViews.map(({ key, label }) => ({ key, label }));
const unknown = Object.keys(kWays).filter((key) => !kViewTable.some((v) => v.key === key));
if (unknown.length) throw new Error(`every-view.mjs: no view ${unknown.join(', ')} in the view table`);

// Every way of every view, in sidebar order.
export const kViews = kViewTable.flatMap(({ key, label }) => {
  if (!kWays[key]) throw new Error(`every-view.mjs: the view ${key} needs its ways in kWays`);
  return kWays[key].map((way) => ({ key, label, ...way }));
});

export async function show(width, view, options = {}) {
  const h = await openPage({ fixtures: { ...fixtures, ...options.fixtures }, viewport: { width, height: 800 }, reducedMotion: 'reduce', colorScheme: options.colorScheme });
  await h.page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: view.label, exact: true }).click();
  await h.page.getByRole('heading', { name: view.label, level: 1 }).waitFor();
  if (view.label === 'Storage') await h.page.locator('[data-drive] option').first().waitFor({ state: 'attached' });
  if (view.then) await view.then(h.page);
  await h.page.locator(`#main ${view.ready}`).first().waitFor();
  // Late answers (suggestions, the second process listing) settle.
  await h.page.waitForTimeout(300);
  return h;
}

