// The rules of the Drivers view, compiled from the TypeScript for this run and
// checked in node.
//   node --test tests/page/unit/driverrules.test.mjs
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { importPage } from '../support/source.mjs';

let r;

before(async () => {
  r = await importPage('views/drivers/rules');
});

const drv = (device, cls, extra = {}) => ({
  device, class: cls, provider: 'Microsoft', version: '10.0.22621.1', date: '2006-06-21', signed: true, infName: 'usb.inf', ...extra,
});

test('device classes find their group in any letter case; unknown and empty classes are Other', () => {
  const cases = [
    ['DISPLAY', 'Graphics'], ['Display', 'Graphics'], ['display', 'Graphics'], ['Monitor', 'Graphics'],
    ['MEDIA', 'Audio'], ['AudioEndpoint', 'Audio'], ['Net', 'Network'], ['NETTRANS', 'Network'],
    ['Bluetooth', 'Bluetooth'], ['nvme', 'Storage'], ['DiskDrive', 'Storage'], ['System', 'Processor & Chipset'],
    ['HIDClass', 'Input'], ['USB', 'USB & Ports'], ['1394', 'USB & Ports'], ['Camera', 'Cameras & Imaging'],
    ['PrintQueue', 'Printers'], ['Battery', 'Power & Battery'], ['SmartCardReader', 'Security & Sensors'],
    ['SoftwareDevice', 'Software & Virtual'], ['WPD', 'Software & Virtual'],
    ['', 'Other'], [null, 'Other'], ['LEGACYDRIVER', 'Other'], [' DISPLAY', 'Other'],
  ];
  for (const [cls, want] of cases) assert.equal(r.groupOf(cls).name, want, `class ${JSON.stringify(cls)}`);
  assert.equal(r.deviceGroups.length, 14);
  assert.equal(r.deviceGroups.at(-1).name, 'Other');
  assert.equal(r.deviceGroups.at(-1).description, 'Everything not covered above');
});

test('groups come in table order with Other last; identical drivers merge into one entry with a count', () => {
  const list = [
    drv('Unknown gadget', ''),
    drv('High Definition Audio Device', 'MEDIA'),
    drv('NVIDIA GeForce RTX 3060', 'display', { provider: 'NVIDIA', version: '31.0.15.3623', date: '2023-06-15' }),
    drv('Generic USB Hub', 'USB'),
    drv('USB Root Hub (USB 3.0)', 'USB'),
    drv('Generic USB Hub', 'USB'),
    drv('Generic USB Hub', 'USB', { signed: false }),
    // Same name, another version: its own entry.
    drv('Generic USB Hub', 'USB', { version: '10.0.1' }),
  ];
  const groups = r.groupDrivers(list, '');
  assert.deepEqual(groups.map((g) => g.group.name), ['Graphics', 'Audio', 'USB & Ports', 'Other']);
  const usb = groups[2].entries.map((e) => [e.driver.device, e.driver.version, e.count, e.unsigned]);
  assert.deepEqual(usb, [
    ['Generic USB Hub', '10.0.22621.1', 3, true],
    ['USB Root Hub (USB 3.0)', '10.0.22621.1', 1, false],
    ['Generic USB Hub', '10.0.1', 1, false],
  ]);
  assert.deepEqual(groups[3].entries.map((e) => e.driver.device), ['Unknown gadget']);

  const hubs = r.groupDrivers([drv('Generic USB Hub', 'USB'), drv('Generic USB Hub', 'USB'), drv('Generic USB Hub', 'USB')], '');
  assert.equal(hubs.length, 1);
  assert.equal(hubs[0].entries.length, 1);
  assert.equal(hubs[0].entries[0].count, 3);
});

test('the filter is trimmed, ignores case and matches device, class, provider and group name', () => {
  const list = [
    drv('NVIDIA GeForce RTX 3060', 'DISPLAY', { provider: 'NVIDIA' }),
    drv('Realtek PCIe GbE Family Controller', 'NET', { provider: 'Realtek' }),
    drv('Generic USB Hub', 'USB'),
  ];
  const names = (filter) => r.groupDrivers(list, filter).flatMap((g) => g.entries.map((e) => e.driver.device));
  assert.deepEqual(names('  geforce '), ['NVIDIA GeForce RTX 3060']);
  assert.deepEqual(names('realtek'), ['Realtek PCIe GbE Family Controller']);
  assert.deepEqual(names('net'), ['Realtek PCIe GbE Family Controller']);
  assert.deepEqual(names('graphics'), ['NVIDIA GeForce RTX 3060']);
  assert.deepEqual(names('usb & ports'), ['Generic USB Hub']);
  assert.deepEqual(names('microsoft'), ['Generic USB Hub']);
  assert.deepEqual(names('scanner'), []);
  assert.equal(names('').length, 3);
});

test('timeAgo: just now, whole minutes, hours and days; a stamp in the future is now', () => {
  const now = Date.UTC(2026, 2, 2, 9, 0, 0);
  const cases = [
    [0, 'just now'], [59, 'just now'], [60, '1 min ago'], [3599, '59 min ago'], [3600, '1 h ago'],
    [86399, '23 h ago'], [86400, '1 d ago'], [2 * 86400 + 5, '2 d ago'], [-30, 'just now'], [-86400, 'just now'],
  ];
  for (const [ago, want] of cases) assert.equal(r.timeAgo(now - ago * 1000, now), want, `${ago} s ago`);
  // 59.9 s is still under a minute.
  assert.equal(r.timeAgo(now - 59999, now), 'just now');
});

const kRecent = 'Windows made no new restore point because one was made in the last 24 hours; that one still protects this change.';

test('the install toast: counts, restart and restore-point sentences with one full stop between them; a restore note replaces the warning', () => {
  const res = (installed, failed, rebootRequired, restorePoint) => ({ installed, failed, skipped: null, rebootRequired, restorePoint });
  const two = ['A', 'B'];
  const cases = [
    [res(two, null, false, true), '2 installed', 'ok'],
    [res(two, [], false, true), '2 installed', 'ok'],
    [res(two, null, true, false), '2 installed. Restart to finish. No restore point was made (System Protection may be off)', 'ok'],
    [res(two, null, true, true), '2 installed. Restart to finish.', 'ok'],
    [res(two, null, false, false), '2 installed. No restore point was made (System Protection may be off)', 'ok'],
    [res(two, ['C'], true, false), '2 installed, 1 failed. Restart to finish. No restore point was made (System Protection may be off)', 'err'],
    [res(null, ['C'], false, true), '0 installed, 1 failed', 'err'],
    [res(null, null, false, true), '0 installed', 'ok'],
    [{ ...res(two, null, true, false), restoreNote: kRecent }, `2 installed. Restart to finish. ${kRecent}`, 'ok'],
    [{ ...res(two, null, false, false), restoreNote: kRecent }, `2 installed. ${kRecent}`, 'ok'],
    [{ ...res(two, null, false, false), restoreNote: '' }, '2 installed. No restore point was made (System Protection may be off)', 'ok'],
  ];
  for (const [result, text, level] of cases) assert.deepEqual(r.installSummary(result), { text, level });
});

test('the scan signature changes with the check time, the running flag, the error and the number of updates only', () => {
  const base = { updates: [{ id: 'a' }], checkedAt: 5, checking: false };
  const sig = r.scanSignature(base);
  assert.equal(r.scanSignature({ ...base, updates: [{ id: 'b' }] }), sig, 'the same count of other updates');
  for (const change of [{ checkedAt: 6 }, { checking: true }, { error: 'x' }, { updates: null }, { updates: [{ id: 'a' }, { id: 'b' }] }]) {
    assert.notEqual(r.scanSignature({ ...base, ...change }), sig, JSON.stringify(change));
  }
  assert.equal(r.scanSignature({ ...base, updates: null }), r.scanSignature({ ...base, updates: [] }));
  assert.equal(r.scanSignature({ ...base, error: '' }), sig, 'an empty error is no error');
});

test('install stages map to steps 1 to 3; anything else is step 0', () => {
  assert.deepEqual(r.stepOf('restore'), { step: 1, text: 'Making a System Restore point…' });
  assert.deepEqual(r.stepOf('download'), { step: 2, text: 'Downloading from Windows Update…' });
  assert.deepEqual(r.stepOf('install'), { step: 3, text: 'Installing…' });
  assert.equal(r.stepOf('verify').step, 0);
  assert.equal(r.stepOf('toString').step, 0);
});
