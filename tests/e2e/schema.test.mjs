// The fixtures are held to the schemas in schema/: a fixture the program
// could not answer fails the test that uses it, named by operation and path.
//   node --test tests/e2e/schema.test.mjs
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, fail, machine, closeBrowser } from './harness.mjs';
import { answerProblems, argumentProblems, eventProblems } from './schema.mjs';

after(closeBrowser);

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

test('a fixture the program could not answer stops the page from opening', async () => {
  const fixtures = { ...machine, GetPrefs: { ...machine.GetPrefs, theme: 'dark' }, KillProcess: fail('refused') };
  await assert.rejects(openPage({ fixtures }), {
    message: 'fixtures the program could not answer:\n  GetPrefs at /: must NOT have additional properties "theme" (state.json#/properties/GetPrefs)',
  });
});

test('an answer given while the page runs, and the arguments of each call, are checked when they are sent', async () => {
  const h = await openPage({ fixtures: { ...machine, GetPrefs: () => ({ welcomed: true, reminderDays: 14 }) } });
  let closed;
  try {
    await h.waitCalls('GetPrefs');
    await h.page.evaluate(() => fetch('/api/SetReminderDays', { method: 'POST', body: '["30"]' }));
    await h.waitCalls('SetReminderDays');
  } finally {
    closed = h.close();
  }
  await assert.rejects(closed, {
    message:
      'answers and calls unlike the schemas in schema/:\n' +
      "  GetPrefs at /: must have required property 'daysSinceTidy' (state.json#/properties/GetPrefs)\n" +
      '  SetReminderDays arguments at /0: must be integer (state.json#/$defs/Arguments/properties/SetReminderDays)',
  });
});
