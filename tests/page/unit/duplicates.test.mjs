// The rules of the Duplicates view, compiled from the TypeScript for this run
// and checked in node.
//   node --test tests/page/unit/duplicates.test.mjs
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { importPage } from '../support/source.mjs';

let r;

before(async () => {
  r = await importPage('views/duplicates/rules');
});

const copy = (path, modified = '2025-01-01T00:00:00Z') => ({ path, modified });
const group = (size, ...files) => ({ size, wasted: size * (files.length - 1), files });

test('the copy kept by default: the shortest path, then the oldest, then the first', () => {
  const cases = [
    [[copy('C:\\a\\long\\x.jpg'), copy('C:\\b\\x.jpg')], 'C:\\b\\x.jpg', 'shortest path'],
    [[copy('C:\\b\\x.jpg', '2025-03-01T00:00:00Z'), copy('C:\\a\\x.jpg', '2024-03-01T00:00:00Z')], 'C:\\a\\x.jpg', 'same length: the oldest'],
    [[copy('C:\\a\\x.jpg'), copy('C:\\b\\x.jpg')], 'C:\\a\\x.jpg', 'same length and age: the first'],
    [[copy('C:\\x.jpg', '2020-01-01T00:00:00Z'), copy('C:\\y\\x.jpg', '2010-01-01T00:00:00Z')], 'C:\\x.jpg', 'a shorter path beats an older copy'],
    [[copy('C:\\a\\x.jpg', 'not a time'), copy('C:\\b\\x.jpg', '2025-01-01T00:00:00Z')], 'C:\\b\\x.jpg', 'a time that does not parse is the newest'],
    [[copy('/home/ann/x'), copy('/srv/x')], '/srv/x', 'POSIX paths'],
    [[], '', 'no copies'],
  ];
  for (const [files, want, why] of cases) assert.equal(r.defaultKept(files), want, why);
});

test('piles: largest waste first, each with its default copy and nothing unticked', () => {
  assert.deepEqual(r.pilesOf(null), []);
  const piles = r.pilesOf([group(10, copy('C:\\aa'), copy('C:\\b')), group(100, copy('C:\\c'), copy('C:\\dd'), copy('C:\\e'))]);
  assert.deepEqual(piles.map((p) => [p.group.size, p.keep, p.unticked.size]), [[100, 'C:\\c', 0], [10, 'C:\\b', 0]]);
});

test('what goes to the Recycle Bin: every copy but the kept one and the unticked ones, one call a pile', () => {
  const [big, small, none] = r.pilesOf([
    group(300, copy('C:\\a'), copy('C:\\b'), copy('C:\\c')),
    group(200, copy('C:\\d'), copy('C:\\e')),
    group(100, copy('C:\\f'), copy('C:\\g')),
  ]);
  big.keep = 'C:\\b';
  small.unticked.add('C:\\b-not-in-the-pile');
  none.unticked.add('C:\\g');
  assert.deepEqual(r.ticked(big), ['C:\\a', 'C:\\c']);
  const plan = r.sendPlan([big, small, none]);
  assert.deepEqual(plan, [
    { keep: 'C:\\b', remove: ['C:\\a', 'C:\\c'], size: 300 },
    { keep: 'C:\\d', remove: ['C:\\e'], size: 200 },
  ]);
  assert.equal(r.planCopies(plan), 3);
  assert.equal(r.planBytes(plan), 800);
  assert.deepEqual(r.sendPlan([none]), [], 'a pile with nothing ticked makes no call');
});

test('after the Recycle Bin: recycled copies leave their pile, a pile of one copy goes, the waste follows', () => {
  const piles = r.pilesOf([
    group(300, copy('C:\\a'), copy('C:\\b'), copy('C:\\c')),
    group(200, copy('C:\\d'), copy('C:\\e')),
    group(100, copy('C:\\f'), copy('C:\\g')),
  ]);
  piles[0].unticked.add('C:\\c');
  const left = r.withoutRecycled(piles, new Set(['C:\\b', 'C:\\e']));
  assert.deepEqual(left.map((p) => [p.group.files.map((f) => f.path), p.group.wasted, p.keep]), [
    [['C:\\a', 'C:\\c'], 300, 'C:\\a'],
    [['C:\\f', 'C:\\g'], 100, 'C:\\f'],
  ]);
  assert.equal(left[0].unticked.has('C:\\c'), true, 'an untick stays');
  assert.equal(left[1], piles[2], 'an untouched pile is the same');
  assert.equal(r.wastedOf(piles), 900);
  assert.equal(r.wastedOf(left), 400);
});

test('the progress: a percent where the phase knows its end, and words for each phase', () => {
  const GiB = 1024 ** 3;
  const p = (phase, filesDone, filesTotal, bytesDone, bytesTotal) => ({ phase, filesDone, filesTotal, bytesDone, bytesTotal });
  const cases = [
    [p('walking', 12345, 12345, 0, 0), null, 'Listing files: 12,345 found so far'],
    [p('comparing', 50, 200, 0, 0), 25, 'Comparing files of the same size: 50 of 200 files'],
    [p('comparing', 50, 200, GiB, 2 * GiB), 50, 'Comparing files of the same size: 50 of 200 files'],
    [p('comparing', 0, 0, 0, 0), null, 'Comparing files of the same size: 0 of 0 files'],
    [p('hashing', 30, 40, 3 * GiB, 4 * GiB), 75, 'Reading their contents: 3.0 GB of 4.0 GB (30 of 40 files)'],
    [p('hashing', 41, 40, 5 * GiB, 4 * GiB), 100, 'Reading their contents: 5.0 GB of 4.0 GB (41 of 40 files)'],
    [p('done', 40, 40, 4 * GiB, 4 * GiB), 100, 'Putting the groups together'],
  ];
  for (const [progress, percent, words] of cases) {
    assert.equal(r.progressPercent(progress), percent, `${progress.phase} percent`);
    assert.equal(r.progressText(progress), words);
  }
});

test('counts in words', () => {
  assert.deepEqual([0, 1, 2, 12345].map(r.copiesText), ['0 copies', '1 copy', '2 copies', '12,345 copies']);
  assert.equal(r.skippedText(1), "1 place couldn't be read, so what it holds isn't counted.");
  assert.equal(r.skippedText(1200), "1,200 places couldn't be read, so what they hold isn't counted.");
});

test('a CSV field is quoted with its quotes doubled, and never starts a formula', () => {
  const cases = [
    ['C:\\plain.txt', '"C:\\plain.txt"'],
    [123, '"123"'],
    ['a "quoted", name', '"a ""quoted"", name"'],
    ['line\nbreak', '"line\nbreak"'],
    ['=HYPERLINK("x")', '"\'=HYPERLINK(""x"")"'],
    ['+1', '"\'+1"'],
    ['-2', '"\'-2"'],
    ['@SUM(A1)', '"\'@SUM(A1)"'],
    ['\tTab', '"\'\tTab"'],
    ['a=b', '"a=b"'],
    ['', '""'],
  ];
  for (const [value, want] of cases) assert.equal(r.csvField(value), want, JSON.stringify(value));
});

test('the CSV of the piles: group, size, path and kept, a line a copy, the choice of copy kept as the user made it', () => {
  const piles = r.pilesOf([group(2048, copy('C:\\b\\x.jpg'), copy('C:\\a "1", x.jpg')), group(5, copy('/srv/-x'), copy('/srv/@y'))]);
  piles[0].keep = 'C:\\a "1", x.jpg';
  assert.equal(
    r.duplicatesCsv(piles),
    [
      '"group","size","path","kept"',
      '"1","2048","C:\\b\\x.jpg","no"',
      '"1","2048","C:\\a ""1"", x.jpg","yes"',
      '"2","5","/srv/-x","yes"',
      '"2","5","/srv/@y","no"',
      '',
    ].join('\r\n'),
  );
  assert.equal(r.duplicatesCsv([]), '"group","size","path","kept"\r\n');
});
