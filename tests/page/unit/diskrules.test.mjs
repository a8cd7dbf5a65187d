// The rules of the Storage, Apps, Move apps and Old versions views and the
// ones they share, compiled from the TypeScript for this run and checked in
// node.
//   node --test tests/page/unit/diskrules.test.mjs
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { importPage } from '../support/source.mjs';

let r;

before(async () => {
  r = await importPage('rules', 'views/storage/rules', 'views/apps/rules', 'views/move/rules', 'views/oldversions/rules');
});

const GiB = 1024 ** 3;

test('drive roots: a letter, a colon and at most one separator; on Linux the known mount points', () => {
  const mounts = ['/', '/home', '/mnt/data'];
  const cases = [
    ['C:', true], ['C:\\', true], ['C:/', true], ['c:', true], ['C:\\\\', false], ['C:\\Users', false],
    ['CC:', false], ['1:', false], ['', false], ['\\\\server\\share', false],
    ['/', true], ['/home', true], ['/home/', true], ['/mnt/data', true], ['/mnt', false], ['/home/ann', false],
  ];
  for (const [p, want] of cases) assert.equal(r.isDriveRoot(p, mounts), want, `isDriveRoot(${p})`);
  assert.equal(r.isDriveRoot('/home', []), false, 'an unknown mount is no drive');
  assert.equal(r.isDriveRoot('C:\\', []), true, 'a Windows root needs no mount list');
});

test('parent of a path, Windows and POSIX', () => {
  const cases = [
    ['C:\\Users', 'C:\\'],
    ['C:\\Users\\Ann\\', 'C:\\Users'],
    ['C:\\Users\\Ann', 'C:\\Users'],
    ['C:\\Program Files\\App\\bin', 'C:\\Program Files\\App'],
    ['C:\\', null],
    ['C:', null],
    ['C:/', null],
    ['C:\\\\', null],
    ['C:/Users', 'C:/'],
    ['/', null],
    ['//', null],
    ['/home', '/'],
    ['/home/ann', '/home'],
    ['/home/ann/', '/home'],
    ['/mnt/data/Videos', '/mnt/data'],
  ];
  for (const [p, want] of cases) assert.equal(r.parentOf(p), want, `parentOf(${p})`);
});

test('the root of a drive, which Storage measures and Duplicates searches, and which drive the suggestions are asked for', () => {
  assert.equal(r.driveRoot('C:'), 'C:\\');
  assert.equal(r.driveRoot('d:'), 'd:\\');
  assert.equal(r.driveRoot('/'), '/');
  assert.equal(r.driveRoot('/mnt/data'), '/mnt/data');
  const drives = [['C:\\', 'C:'], ['C:/', 'C:'], ['C:', 'C:'], ['/', '/'], ['/mnt/data', '/mnt/data'], ['/mnt/data/', '/mnt/data']];
  for (const [p, want] of drives) assert.equal(r.suggestionDrive(p), want, `suggestionDrive(${p})`);
});

test('which drive a path is on, and whether two drives are the same', () => {
  const mounts = ['/', '/home', '/mnt/data'];
  const cases = [
    ['C:\\Program Files\\App', 'C:'], ['d:\\Games', 'd:'], ['E:', 'E:'], ['E:/Moved Programs/X', 'E:'],
    ['\\\\server\\share', ''], ['', ''],
    ['/mnt/data/Moved Programs/App', '/mnt/data'], ['/mnt/data', '/mnt/data'], ['/mnt/database/x', '/'],
    ['/home/ann', '/home'], ['/opt/app', '/'],
  ];
  for (const [p, want] of cases) assert.equal(r.driveOf(p, mounts), want, `driveOf(${p})`);
  assert.equal(r.driveOf('/mnt/data/x'), '/', 'no mounts known: the root');
  const same = [['C:', 'c:', true], ['C:', 'D:', false], ['/mnt/data', '/mnt/data/', true], ['/', '/home', false], ['C:', '/', false]];
  for (const [a, b, want] of same) assert.equal(r.sameDrive(a, b), want, `sameDrive(${a}, ${b})`);
});

test('share of the folder: one decimal below 10 %, none from 10 %, <0.1% below 0.1 %', () => {
  const cases = [
    [557, 10000, '5.6%'], [1240, 10000, '12%'], [5, 10000, '<0.1%'], [10, 10000, '0.1%'], [999, 10000, '10.0%'],
    [1000, 10000, '10%'], [9, 10000, '<0.1%'], [10000, 10000, '100%'], [0, 10000, '<0.1%'],
    [0, 0, '<0.1%'], [123, 0, '<0.1%'],
  ];
  for (const [size, total, want] of cases) assert.equal(r.shareText(size, total), want, `shareText(${size}, ${total})`);
});

test('bar length: relative to the largest, at least 1 %, a largest of 0 counts as 1', () => {
  const cases = [[100, 100, 100], [50, 100, 50], [0, 100, 1], [1, 1000, 1], [0, 0, 1], [5, 0, 100]];
  for (const [size, first, want] of cases) assert.equal(r.barWidth(size, first), want, `barWidth(${size}, ${first})`);
});

test('bytes on disk beside the size: only past 64 KiB and 1 %, and only when the figures read differently', () => {
  const KiB = 1024;
  const cases = [
    [4 * KiB, 4 * KiB, false],
    // A small file's cluster slack, however large a share.
    [10 * KiB, 12 * KiB, false],
    [1, 64 * KiB + 1, false],
    [0, 65 * KiB, true],
    // A big folder's slack under 1 %; a compressed one well past it.
    [10 * GiB, 10 * GiB + 50 * 1024 * KiB, false],
    [10 * GiB, 6 * GiB, true],
    // 1.1 % more, but both read 4.0 GB.
    [4 * GiB, Math.round(4.044 * GiB), false],
    [4 * GiB, Math.round(4.06 * GiB), true],
    // Online only: nothing on disk.
    [2 * GiB, 0, true],
    [40 * KiB, 0, false],
    // Many small files take more on disk than their size.
    [300 * KiB, 2 * 1024 * KiB, true],
  ];
  for (const [size, allocated, want] of cases) assert.equal(r.onDiskDiffers(size, allocated), want, `onDiskDiffers(${size}, ${allocated})`);
});

test('online only: said past half of the size, naming OneDrive by a folder of its name', () => {
  const cases = [
    ['C:\\Users\\ana\\OneDrive', 2.1 * GiB, 2.1 * GiB, '2.1 GB online only (OneDrive)'],
    ['C:\\Users\\ana\\onedrive\\Pictures', 4 * GiB, 3 * GiB, '3.0 GB online only (OneDrive)'],
    ['C:\\Users\\ana\\OneDrive - Contoso Ltd\\Shared', 2 * GiB, 1.5 * GiB, '1.5 GB online only (OneDrive)'],
    ['/home/ana/OneDrive - Contoso/Docs', 2 * GiB, 2 * GiB, '2.0 GB online only (OneDrive)'],
    // Other clouds, and names that only look like OneDrive.
    ['C:\\Users\\ana\\Dropbox', 2 * GiB, 2 * GiB, '2.0 GB online only'],
    ['C:\\Users\\ana\\OneDriveOld', 2 * GiB, 2 * GiB, '2.0 GB online only'],
    ['C:\\Users\\ana\\My OneDrive', 2 * GiB, 2 * GiB, '2.0 GB online only'],
    // Half or less is not "mostly".
    ['C:\\Users\\ana\\OneDrive', 2 * GiB, GiB, ''],
    ['C:\\Users\\ana\\OneDrive', 2 * GiB, 0, ''],
    ['C:\\Empty', 0, 0, ''],
  ];
  for (const [path, size, cloud, want] of cases) assert.equal(r.onlineOnlyText(path, size, cloud), want, `onlineOnlyText(${path}, ${size}, ${cloud})`);
});

test('suggestion icon, caption and safety tag by kind', () => {
  const looks = [
    ['cleanup', '🧹', 'could free'], ['move', '📦', 'could free'], ['uninstall', '🗑️', 'could free'],
    ['review', '🔍', 'uses'], ['manual', '📝', 'uses'], ['something-new', '💡', 'could free'],
  ];
  for (const [action, icon, caption] of looks) assert.deepEqual(r.suggestionLook(action), { icon, caption }, action);
  // A folder that grew, whatever its action, opens in Storage and tells its growth.
  assert.deepEqual(r.suggestionLook('review', 'storage'), { icon: '📈', caption: 'grew by' });
  assert.deepEqual(r.suggestionLook('review', 'cleanup'), { icon: '🔍', caption: 'uses' });
  assert.deepEqual(r.safetyTag('safe'), { kind: 'safe', text: 'safe' });
  assert.deepEqual(r.safetyTag('review'), { kind: 'plain', text: 'your call' });
  assert.deepEqual(r.safetyTag('careful'), { kind: 'warn', text: 'check first' });
  assert.equal(r.safetyTag(''), null);
  assert.equal(r.safetyTag('unknown'), null);
});

test('suggestion summary counts only cleanup, move and uninstall', () => {
  assert.equal(
    r.suggestionSummary([
      { action: 'cleanup', size: 2 * GiB }, { action: 'move', size: 3 * GiB }, { action: 'uninstall', size: GiB },
      { action: 'review', size: 40 * GiB }, { action: 'manual', size: 8 * GiB },
    ]),
    'Biggest wins first. Acting on the cleanup, move and uninstall items could free up to 6.0 GB. Nothing happens until you choose it.',
  );
  assert.equal(
    r.suggestionSummary([{ action: 'review', size: 40 * GiB }, { action: 'cleanup', size: 0 }]),
    'Biggest wins first. Nothing happens until you choose it.',
  );
});

test('skipped folders: one and several', () => {
  assert.equal(r.skippedText(1), "1 folder couldn't be read (permissions), so they aren't counted.");
  assert.equal(r.skippedText(3), "3 folders couldn't be read (permissions), so they aren't counted.");
});

test('filter: name and publisher, trimmed, ignoring case', () => {
  const cases = [
    ['Steam', 'Valve', '', true], ['Steam', 'Valve', '  VALVE ', true], ['Steam', 'Valve', 'steam valve', true],
    ['Steam', 'Valve', 'epic', false], ['Steam', '', 'steam ', true], ['Steam', 'Valve', 'm v', true],
  ];
  for (const [name, pub, q, want] of cases) assert.equal(r.matchesFilter(name, pub, q), want, `${name}/${pub}/${q}`);
});

test('app sorting: size with name ties and unknown last, name, newest install date', () => {
  const apps = [
    { name: 'Zoom', size: 0, installDate: '2025-01-10' },
    { name: 'beta', size: 5 * GiB, installDate: '' },
    { name: 'Alpha', size: 5 * GiB, installDate: '2024-03-01' },
    { name: 'Gimp', size: 9 * GiB, installDate: '2025-01-10' },
    { name: 'Audacity', size: 0, installDate: '2023-12-31' },
  ];
  const names = (list) => list.map((a) => a.name);
  assert.deepEqual(names(r.sortApps(apps, 'size')), ['Gimp', 'Alpha', 'beta', 'Audacity', 'Zoom']);
  assert.deepEqual(names(r.sortApps(apps, 'name')), ['Alpha', 'Audacity', 'beta', 'Gimp', 'Zoom']);
  assert.deepEqual(names(r.sortApps(apps, 'date')), ['Gimp', 'Zoom', 'Alpha', 'Audacity', 'beta']);
  assert.equal(apps[0].name, 'Zoom', 'the held list is left as it was');
});

test('destination: previous choice while present, else most free that is not C:, else the first', () => {
  const TB = 1000 * GiB;
  const three = [{ mount: 'C:', free: 500 * GiB }, { mount: 'D:', free: 100 * GiB }, { mount: 'E:', free: 200 * GiB }];
  const cases = [
    [three, '', 'E:'],
    [three, 'D:', 'D:'],
    [three, 'C:', 'C:'],
    [three, 'F:', 'E:'],
    [[{ mount: 'C:', free: TB }], '', 'C:'],
    [[{ mount: 'c:', free: TB }, { mount: 'D:', free: 1 }], '', 'D:'],
    [[{ mount: 'C:', free: 1 }, { mount: 'D:', free: 7 }, { mount: 'E:', free: 7 }], '', 'D:'],
    [[], 'D:', ''],
  ];
  for (const [drives, previous, want] of cases) {
    assert.equal(r.chooseDestination(drives, previous), want, `${drives.map((d) => d.mount).join(',')} previous ${previous}`);
  }
});

test('move stage labels, with the rounded percentage while copying', () => {
  const cases = [
    ['checking', 0, 'Checking…'], ['copying', 41.6, 'Copying 42%'], ['copying', 0, 'Copying 0%'],
    ['verifying', 90, 'Verifying the copy…'], ['switching', 95, 'Linking the old location…'],
    ['cleaning', 100, 'Freeing space on the old drive…'], ['done', 100, 'Done'], ['rolling-back', 50, 'rolling-back'],
  ];
  for (const [stage, pct, want] of cases) assert.equal(r.stageText(stage, pct), want, stage);
});

test('old versions totals line', () => {
  const tail = '. Sizes come from the installer when it records one, otherwise from the install folder.';
  assert.equal(r.oldVersionsTotals([{ size: 300 * 1024 ** 2 }]), `1 older version · about 300 MB to free${tail}`);
  assert.equal(r.oldVersionsTotals([{ size: GiB }, { size: 0 }]), `2 older versions · about 1.0 GB to free${tail}`);
  assert.equal(r.oldVersionsTotals([{ size: 0 }, { size: 0 }]), `2 older versions${tail}`);
});

// ---- what changed since a snapshot

const kDay = 86_400_000;
const kNow = Date.parse('2026-03-02T09:00:00Z');
function snap(id, path, taken, more = {}) {
  return { id, path, taken, total: 0, files: 0, allocated: 0, automatic: true, skipped: 0, ...more };
}
const ago = (ms) => new Date(kNow - ms).toISOString();

test('two paths are one folder, or one inside the other, in either shape of path', () => {
  const same = [
    ['C:\\Users', 'c:\\users\\'], ['C:/Users/Ana', 'C:\\users\\ana'], ['C:', 'C:\\'], ['C:\\', 'c:/'], ['/home/ana/', '/home/ana'], ['/', '//'],
  ];
  for (const [a, b] of same) assert.equal(r.pathKey(a), r.pathKey(b), `${a} = ${b}`);
  assert.notEqual(r.pathKey('/home/Ana'), r.pathKey('/home/ana'), 'POSIX keeps case');
  const within = [
    ['C:\\Users\\ana', 'C:\\', true], ['C:\\Users\\ana', 'c:\\USERS', true], ['C:\\Users', 'C:\\Users\\', true],
    ['C:\\Users2', 'C:\\Users', false], ['C:\\Users', 'C:\\Users\\ana', false], ['D:\\Users', 'C:\\', false],
    ['/home/ana', '/home', true], ['/home2', '/home', false], ['/mnt/data', '/', true], ['C:\\Users', '/', false],
  ];
  for (const [path, folder, want] of within) assert.equal(r.isWithin(path, folder), want, `isWithin(${path}, ${folder})`);
});

test('"Since" compares with the newest readable snapshot of the drive\'s root that is a day old or more', () => {
  const mounts = ['/', '/mnt/data'];
  const old = snap('old', 'C:\\', ago(10 * kDay));
  const older = snap('older', 'C:\\', ago(20 * kDay));
  const cases = [
    ['none', [], 'C:', null],
    ['only one under a day', [snap('new', 'C:\\', ago(kDay - 60_000))], 'C:', null],
    ['exactly a day counts', [snap('day', 'C:\\', ago(kDay))], 'C:', 'day'],
    ['the newest old enough, whatever the order', [older, snap('new', 'C:\\', ago(3600_000)), old], 'C:', 'old'],
    ['a damaged one is skipped', [snap('bad', 'C:\\', ago(2 * kDay), { error: 'damaged' }), older], 'C:', 'older'],
    ['a time that does not parse is skipped', [snap('odd', 'C:\\', 'yesterday'), older], 'C:', 'older'],
    ['a folder below the root is not the drive', [snap('users', 'C:\\Users', ago(2 * kDay))], 'C:', null],
    ['another drive', [snap('d', 'D:\\', ago(2 * kDay))], 'C:', null],
    ['the drive letter ignores case', [snap('lower', 'c:', ago(2 * kDay))], 'C:', 'lower'],
    ['a mount point', [snap('data', '/mnt/data', ago(2 * kDay)), snap('root', '/', ago(2 * kDay))], '/mnt/data', 'data'],
  ];
  for (const [name, list, drive, want] of cases) assert.equal(r.sinceSnapshot(list, drive, mounts, kNow)?.id ?? null, want, name);
});

test('a snapshot is compared with the newest readable one of its folder from the last day, when there is one', () => {
  const old = snap('old', 'C:\\', ago(10 * kDay));
  const cases = [
    ['none', [old], null],
    ['one of this morning', [snap('am', 'C:\\', ago(3600_000)), old], 'am'],
    ['the newest of two', [snap('am', 'C:\\', ago(7200_000)), snap('pm', 'C:\\', ago(60_000)), old], 'pm'],
    ['exactly a day is too old', [snap('day', 'C:\\', ago(kDay)), old], null],
    ['a damaged one is skipped', [snap('bad', 'C:\\', ago(60_000), { error: 'damaged' }), old], null],
    ['another folder is not it', [snap('users', 'C:\\Users', ago(60_000)), old], null],
    ['the same folder spelt otherwise', [snap('lower', 'c:\\', ago(60_000)), old], 'lower'],
  ];
  for (const [name, list, want] of cases) assert.equal(r.freshSnapshot(list, old, kNow)?.id ?? null, want, name);
  const recent = snap('recent', 'C:\\', ago(60_000));
  assert.equal(r.freshSnapshot([recent, snap('older', 'C:\\', ago(3600_000))], recent, kNow), null, 'never an older one');
});

test('a change in words: a plus or a true minus sign, or none', () => {
  assert.equal(r.changeText(1.5 * GiB), '+1.5 GB');
  assert.equal(r.changeText(-300 * 1024 ** 2), '\u2212300 MB');
  assert.equal(r.changeText(0), 'no change');
});

test('how a folder grew: its own change when listed, else what the outermost listed inside it did', () => {
  const c = (path, before, after, kind) => ({ path, before, after, change: after - before, kind });
  const changes = [
    c('C:\\Users\\ana\\Videos', 10, 15, 'grew'),
    // Part of the Videos' change, listed for its own files.
    c('C:\\Users\\ana\\Videos\\clips', 1, 3, 'grew'),
    c('C:\\Users\\ana\\Temp', 4, 1, 'shrank'),
    c('C:\\Games', 0, 7, 'new'),
    c('C:\\Old', 2, 0, 'gone'),
    c('C:\\Users\\bo', 5, 6, 'grew'),
  ];
  const cases = [
    ['C:\\Users\\ana\\Videos', { kind: 'grew', change: 5 }],
    ['c:\\users\\ana\\videos\\', { kind: 'grew', change: 5 }],
    ['C:\\Users\\ana', { kind: 'grew', change: 2 }],
    ['C:\\Users', { kind: 'grew', change: 3 }],
    ['C:\\Users\\ana\\Temp', { kind: 'shrank', change: -3 }],
    ['C:\\', { kind: 'grew', change: 8 }],
    ['C:\\Games', { kind: 'new' }],
    ['C:\\Games\\Saves', { kind: 'new' }],
    ['C:\\Windows', { kind: 'same', change: 0 }],
    ['C:\\Users\\an', { kind: 'same', change: 0 }],
  ];
  for (const [path, want] of cases) assert.deepEqual(r.growthOf(path, changes), want, path);
});

test('a rectangle coloured by growth: its colour, its words for assistive technology and its mark', () => {
  const comparison = { omitted: 0, changes: [{ path: 'C:\\Users', before: 1, after: 3 * GiB + 1, change: 3 * GiB, kind: 'grew' }, { path: 'C:\\Games', before: 0, after: 5, change: 5, kind: 'new' }] };
  const dir = (name) => ({ name, isDir: true });
  const cases = [
    [dir('Users'), comparison, { colour: 'grew', words: '+3.0 GB since Feb 27', mark: '+3.0 GB' }],
    [dir('Games'), comparison, { colour: 'new', words: 'new since Feb 27', mark: 'new' }],
    [dir('Windows'), comparison, { colour: 'same', words: 'unchanged since Feb 27', mark: 'unchanged' }],
    [dir('Windows'), { ...comparison, omitted: 3 }, { colour: 'same', words: 'little or no change since Feb 27', mark: 'little change' }],
    [dir('Windows'), { omitted: 0, changes: null }, { colour: 'same', words: 'unchanged since Feb 27', mark: 'unchanged' }],
    [{ name: 'pagefile.sys', isDir: false }, comparison, { colour: 'unknown', words: 'not compared', mark: '' }],
    [{ name: '', isDir: false, other: true }, comparison, { colour: 'unknown', words: 'not compared', mark: '' }],
  ];
  for (const [node, c, want] of cases) assert.deepEqual(r.cellGrowth(node, 'C:\\', c, 'Feb 27'), want, node.name);
  assert.deepEqual(r.cellGrowth(dir('Users'), '/home', { omitted: 0, changes: [{ path: '/home/Users', before: 2, after: 1, change: -1, kind: 'shrank' }] }, 'Feb 27').colour, 'shrank');
  // Every colour drawn has a key.
  assert.deepEqual(r.kGrowthKeys.map((k) => k.colour), ['grew', 'shrank', 'new', 'same', 'unknown']);
});

test('the snapshots a folder can be coloured from: readable ones that hold it, by day, with the time where two share one', () => {
  const list = [
    snap('c2', 'C:\\', '2026-03-02T07:00:00Z'),
    snap('c1', 'C:\\', '2026-03-02T05:30:00Z'),
    snap('users', 'C:\\Users', '2026-02-20T12:00:00Z'),
    snap('ana', 'C:\\Users\\ana', '2025-12-24T12:00:00Z'),
    snap('d', 'D:\\', '2026-02-01T12:00:00Z'),
    snap('bad', 'C:\\', '2026-01-01T12:00:00Z', { error: 'damaged' }),
  ];
  const labels = (path) => r.growthChoices(list, path, kNow, 'en-GB').map((c) => `${c.id}: ${c.label}`);
  // The times are written in the zone of this process, as the page writes them in the user's.
  const time = (iso) => new Intl.DateTimeFormat('en-GB', { hour: 'numeric', minute: '2-digit' }).format(new Date(iso));
  assert.deepEqual(labels('C:\\Users'), [
    `c2: Growth since 2 Mar, ${time('2026-03-02T07:00:00Z')}`,
    `c1: Growth since 2 Mar, ${time('2026-03-02T05:30:00Z')}`,
    'users: Growth since 20 Feb',
  ]);
  assert.deepEqual(labels('C:\\Users\\ana\\Videos').at(-1), 'ana: Growth since 24 Dec 2025', 'another year says so');
  assert.deepEqual(labels('E:\\'), []);
});

test('two snapshots to compare: two readable ones of one folder, older first', () => {
  const a = snap('a', 'C:\\', '2026-02-01T12:00:00Z');
  const b = snap('b', 'c:/', '2026-03-01T12:00:00Z');
  const other = snap('o', 'C:\\Users', '2026-02-15T12:00:00Z');
  const bad = snap('x', '', '2026-02-10T12:00:00Z', { error: 'damaged' });
  const list = [b, other, bad, a];
  const cases = [
    [[], null, 'Choose two snapshots of one folder to see what changed between them.'],
    [['a'], null, 'Choose one more.'],
    [['a', 'x'], null, 'Choose one more.'],
    [['gone', 'a'], null, 'Choose one more.'],
    [['a', 'o'], null, 'These two are of different folders: choose two of the same folder.'],
    [['a', 'b'], ['a', 'b'], ''],
    [['b', 'a'], ['a', 'b'], ''],
  ];
  for (const [chosen, pair, hint] of cases) {
    const got = r.pairOf(list, chosen);
    assert.deepEqual([got.pair?.map((s) => s.id) ?? null, got.hint], [pair, hint], chosen.join(', '));
  }
});
