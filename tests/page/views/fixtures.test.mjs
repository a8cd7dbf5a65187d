// The fixtures are held to the schemas in schema/: a fixture the program
// could not answer fails the test that uses it, named by operation and path.
//   node --test tests/page/views/fixtures.test.mjs
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, fail, machine, closeBrowser } from '../support/harness.mjs';

after(closeBrowser);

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
