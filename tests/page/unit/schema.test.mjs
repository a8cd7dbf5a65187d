// The schemas' checks that the harness holds fixtures, events and calls to:
// each fault is named by operation and path.
//   node --test tests/page/unit/schema.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { machine } from '../support/harness.mjs';
import { answerProblems, argumentProblems, eventProblems } from '../support/schema.mjs';

test('every fault in an answer is named with its operation and path', () => {
  const prefs = { welcomed: true, reminderDays: 14, daysSinceTidy: 3 };
  const process = machine.ListProcesses[0];
  const cases = [
    ['GetPrefs', prefs, []],
    ['GetPrefs', { ...prefs, theme: 'dark' }, ['GetPrefs at /: must NOT have additional properties "theme" (state.json#/properties/GetPrefs)']],
    ['GetPrefs', { welcomed: true, reminderDays: 14 }, ["GetPrefs at /: must have required property 'daysSinceTidy' (state.json#/properties/GetPrefs)"]],
    ['GetPrefs', { ...prefs, reminderDays: '14' }, ['GetPrefs at /reminderDays: must be integer (state.json#/properties/GetPrefs)']],
    ['ListProcesses', [process, { ...process, user: 'ana' }], ['ListProcesses at /1: must NOT have additional properties "user" (procs.json#/properties/ListProcesses)']],
    ['ListProcesses', null, []],
    ['ListDrivers', null, ['ListDrivers at /: must be array (drivers.json#/properties/ListDrivers)']],
    ['MarkWelcomed', null, []],
    ['MarkWelcomed', true, ['MarkWelcomed at /: must be null (state.json#/properties/MarkWelcomed)']],
    ['GetPrefrences', prefs, ['GetPrefrences: no operation of that name in schema/']],
  ];
  for (const [name, value, want] of cases) assert.deepEqual(answerProblems(name, value), want, name);
  const args = [
    ['KillProcess', [1320, 'msedge.exe'], []],
    ['KillProcess', [1320], ['KillProcess arguments at /: must NOT have fewer than 2 items (procs.json#/$defs/Arguments/properties/KillProcess)']],
    ['KillProcess', ['1320', 'msedge.exe'], ['KillProcess arguments at /0: must be integer (procs.json#/$defs/Arguments/properties/KillProcess)']],
    ['GetPrefs', [true], ['GetPrefs arguments at /: must NOT have more than 0 items (state.json#/$defs/Arguments/properties/GetPrefs)']],
    ['OpenFolder', ['downloads'], ['OpenFolder arguments at /0: must be equal to one of the allowed values (appinfo.json#/$defs/Arguments/properties/OpenFolder)']],
  ];
  for (const [name, value, want] of args) assert.deepEqual(argumentProblems(name, value), want, `${name}(${JSON.stringify(value)})`);
  assert.deepEqual(eventProblems('move:progress', { name: 'Foo', stage: 'copying', percent: 12.5 }), []);
  assert.deepEqual(eventProblems('move:done', {}), ['move:done: no event of that name']);
  assert.deepEqual(eventProblems('drivers:progress', { stage: 'unpack', count: 1 }), [
    'drivers:progress at /stage: must be equal to one of the allowed values (drivers.json#/$defs/Events/properties/drivers:progress)',
  ]);
});
