// The Processes view with fixtures: sorting, thresholds, pausing, filter, End task.
//   node --test tests/page/views/processes.test.mjs
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser, machine, fail, pending } from '../support/harness.mjs';

after(closeBrowser);

const MB = 1024 * 1024;
const proc = (pid, name, cpuPercent, memoryRss, extra = {}) => ({
  pid, name, cpuPercent, memoryRss, protected: false, relatedTo: '', vendor: '', path: `C:\\Apps\\${name}`, ...extra,
});

const kList = [
  proc(4, 'System', 0.4, 155648, { protected: true, relatedTo: 'Windows kernel and drivers' }),
  proc(812, 'tenant.exe', 10, 20 * MB),
  proc(900, 'quarter.exe', 25, 30 * MB),
  proc(1010, 'heavy.exe', 30, 499 * MB),
  proc(1100, 'bigmem.exe', 1, 500 * MB),
  proc(1200, 'huge.exe', 2, 1024 * MB),
  proc(1300, 'quiet.exe', 9.99, 499 * MB, { relatedTo: 'Widget helper', vendor: 'ACME GmbH' }),
  proc(1400, '<b>odd</b>.exe', 0, 1 * MB),
];

function mainNav(page, label) {
  return page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: label }).click();
}

async function open(fixtures = {}, options = {}) {
  const h = await openPage({ fixtures: { ...machine, ListProcesses: kList, ...fixtures }, clock: true, ...options });
  await mainNav(h.page, 'Processes');
  await h.page.locator('.proc-count').getByText(/running/).waitFor();
  return h;
}

// The sidebar's highlight eases over 0.15 s; axe reads colours once it has settled.
async function axe(h) {
  await h.page.waitForTimeout(400);
  return h.axe();
}

const names = (page) => page.locator('#main tbody tr .pname').allInnerTexts();
const toast = async (page) => ({ text: await page.locator('#toast').innerText(), level: await page.locator('#toast').getAttribute('data-level') });

test('from the sidebar the list sorts by CPU; from the memory panel by memory', async () => {
  const h = await open();
  try {
    const { page } = h;
    assert.equal(await page.locator('.proc-count').innerText(), '8 running');
    assert.deepEqual((await names(page)).slice(0, 4), ['heavy.exe', 'quarter.exe', 'tenant.exe', 'quiet.exe']);
    assert.equal(await page.locator('th[aria-sort]').innerText(), 'CPU ▾');
    assert.equal(await page.locator('th[aria-sort]').getAttribute('aria-sort'), 'descending');
    assert.equal(await page.locator('th', { hasText: 'PID' }).locator('button').count(), 0, 'PID does not sort');
    assert.deepEqual(await axe(h), []);
    await h.shot('processes');
  } finally {
    await h.close();
  }

  const m = await openPage({ fixtures: { ...machine, ListProcesses: kList }, clock: true });
  try {
    const { page } = m;
    await page.locator('[data-open="mem"]').click();
    await page.getByRole('button', { name: 'Open full process list' }).click();
    await page.getByRole('heading', { name: 'Processes' }).waitFor();
    await page.locator('.proc-count').getByText('8 running').waitFor();
    assert.deepEqual((await names(page)).slice(0, 3), ['huge.exe', 'bigmem.exe', 'heavy.exe']);
    assert.equal(await page.locator('th[aria-sort]').innerText(), 'Memory ▾');
    assert.equal(await page.locator('#views [aria-current="page"]').innerText(), 'Processes');
  } finally {
    await m.close();
  }
});

test('thresholds colour the cells and the row takes the higher level', async () => {
  const h = await open();
  try {
    const { page } = h;
    const row = (pid) => page.locator(`tr[data-pid="${pid}"]`);
    const cells = async (pid) => {
      const r = row(pid);
      return {
        row: (await r.getAttribute('class')) ?? '',
        cpu: (await r.locator('td').nth(2).getAttribute('class')) ?? '',
        mem: (await r.locator('td').nth(3).getAttribute('class')) ?? '',
      };
    };
    const table = [
      [812, { row: 'row-warn', cpu: 'lvl-warn', mem: '' }],      // exactly 10 %
      [900, { row: 'row-crit', cpu: 'lvl-crit', mem: '' }],      // exactly 25 %
      [1010, { row: 'row-crit', cpu: 'lvl-crit', mem: '' }],     // 499 MB at 30 %
      [1100, { row: 'row-warn', cpu: '', mem: 'lvl-warn' }],     // exactly 500 MB
      [1200, { row: 'row-crit', cpu: '', mem: 'lvl-crit' }],     // exactly 1 GB
      [1300, { row: '', cpu: '', mem: '' }],                     // just below both
    ];
    for (const [pid, want] of table) assert.deepEqual(await cells(pid), want, `pid ${pid}`);

    assert.equal(await row(1010).locator('td').nth(2).innerText(), '30.0%');
    assert.equal(await row(1010).locator('td').nth(3).innerText(), '499 MB');
    assert.equal(await row(4).locator('td').nth(4).innerText(), 'system');
    assert.equal(await row(4).getByRole('button').count(), 0);
    assert.equal(await row(1010).getByRole('button', { name: 'End task heavy.exe' }).count(), 1);
    assert.equal(await row(1300).locator('.related').innerText(), 'Related to: Widget helper · ACME GmbH');
    assert.equal(await row(1010).locator('.related').innerText(), 'Unknown program. Hover for its location.');
    assert.equal(await row(1010).locator('td.proc').getAttribute('title'), 'C:\\Apps\\heavy.exe');
    assert.equal(await row(1400).locator('.pname').innerText(), '<b>odd</b>.exe', 'markup in a name is shown as text');
  } finally {
    await h.close();
  }
});

test('no refresh while the pointer rests on the table or while paused; Refresh still works', async () => {
  const h = await open();
  try {
    const { page } = h;
    const state = page.locator('.proc-state');
    assert.equal(h.calls('ListProcesses').length, 1);
    await h.tick(5000);
    await h.waitCalls('ListProcesses', 2);

    await page.locator('.proc-frame').hover();
    assert.equal(await state.innerText(), 'Paused while hovering');
    await h.tick(15000);
    await new Promise((r) => setTimeout(r, 150));
    assert.equal(h.calls('ListProcesses').length, 2, 'no refresh while hovering');
    await page.getByRole('button', { name: 'Refresh' }).focus();
    await page.keyboard.press('Enter');
    await h.waitCalls('ListProcesses', 3);

    await page.mouse.move(5, 700);
    assert.equal(await state.innerText(), '');
    await page.getByRole('button', { name: 'Pause' }).click();
    assert.equal(await state.innerText(), 'Paused');
    await h.tick(15000);
    await new Promise((r) => setTimeout(r, 150));
    assert.equal(h.calls('ListProcesses').length, 3, 'no refresh while paused');
    await page.getByRole('button', { name: 'Refresh' }).click();
    await h.waitCalls('ListProcesses', 4);
    await page.getByRole('button', { name: 'Resume' }).click();
    await h.waitCalls('ListProcesses', 5);
    assert.equal(await state.innerText(), '');
    assert.equal(await page.getByRole('button', { name: 'Pause' }).count(), 1);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('the filter matches name, program and vendor in any case; sort headers do not reverse', async () => {
  const h = await open();
  try {
    const { page } = h;
    const filter = page.getByRole('searchbox');
    assert.equal(await filter.getAttribute('placeholder'), 'Filter by name');
    await filter.fill('acme');
    assert.deepEqual(await names(page), ['quiet.exe']);
    await filter.fill('  WIDGET ');
    assert.deepEqual(await names(page), ['quiet.exe']);
    await filter.fill('kernel');
    assert.deepEqual(await names(page), ['System']);
    await filter.fill('nothing like it');
    assert.equal(await page.locator('#main tbody').innerText(), 'No process matches the filter.');
    assert.equal(await page.locator('.proc-count').innerText(), '8 running', 'the count is before filtering');
    await filter.fill('');

    await page.getByRole('button', { name: 'Name' }).click();
    const byName = await names(page);
    assert.deepEqual(byName, [...byName].sort((a, b) => a.localeCompare(b)));
    assert.equal(await page.locator('th[aria-sort]').innerText(), 'Name ▾');
    await page.getByRole('button', { name: 'Name ▾' }).click();
    assert.deepEqual(await names(page), byName, 'clicking the current sort again changes nothing');
    assert.equal(h.calls('ListProcesses').length, 1, 'filtering and sorting make no call');
    assert.deepEqual(await axe(h), []);
  } finally {
    await h.close();
  }
});

test('End task asks first, ends the process, says so and lists again; a refusal is an err toast', async () => {
  const h = await open({ KillProcess: fail('refusing to end tenant.exe: Windows depends on it') });
  try {
    const { page } = h;
    const end = page.getByRole('button', { name: 'End task tenant.exe' });

    page.once('dialog', (d) => d.dismiss());
    await end.click();
    await new Promise((r) => setTimeout(r, 150));
    assert.deepEqual(h.calls('KillProcess'), [], 'declined: nothing ended');

    let question = '';
    page.once('dialog', (d) => {
      question = d.message();
      d.accept();
    });
    await end.click();
    await h.waitCalls('KillProcess', 1);
    assert.equal(question, 'End tenant.exe? Unsaved work in it will be lost.');
    await page.locator('#toast').getByText('refusing to end tenant.exe: Windows depends on it').waitFor();
    assert.deepEqual(await toast(page), { text: 'refusing to end tenant.exe: Windows depends on it', level: 'err' });
    assert.equal(h.calls('ListProcesses').length, 1, 'a failed end does not list again');

    h.set('KillProcess', null);
    h.set('ListProcesses', kList.filter((p) => p.pid !== 812));
    page.once('dialog', (d) => d.accept());
    await end.click();
    await h.waitCalls('KillProcess', 2);
    assert.deepEqual(h.calls('KillProcess')[1], [812, 'tenant.exe']);
    await page.locator('#toast').getByText('Ended tenant.exe').waitFor();
    assert.equal((await toast(page)).level, 'ok');
    await page.locator('.proc-count').getByText('7 running').waitFor();
    assert.equal(await page.locator('tr[data-pid="812"]').count(), 0);
    assert.deepEqual(await axe(h), []);
    await h.shot('processes-after-end');
  } finally {
    await h.close();
  }
});

test('a failing list is an err toast at each refresh and the last list stays', async () => {
  const h = await open();
  try {
    const { page } = h;
    h.set('ListProcesses', fail('sign in required'));
    await h.tick(5000);
    await page.locator('#toast').getByText('sign in required').waitFor();
    assert.equal((await toast(page)).level, 'err');
    assert.equal(await page.locator('.proc-count').innerText(), '8 running');
    assert.equal(await page.locator('tr[data-pid="1010"]').count(), 1);
  } finally {
    await h.close();
  }
});

test('an answer that arrives after leaving the view is dropped, and the timer stops', async () => {
  const late = pending();
  const h = await openPage({ fixtures: { ...machine, ListProcesses: late, ScanCleanup: null }, clock: true });
  try {
    const { page } = h;
    await mainNav(page, 'Processes');
    await h.waitCalls('ListProcesses', 1);
    await mainNav(page, 'Cleanup');
    await page.getByRole('heading', { name: 'Cleanup' }).waitFor();
    late.resolve(kList);
    await new Promise((r) => setTimeout(r, 200));
    assert.equal(await page.locator('tr[data-pid]').count(), 0);
    assert.equal(await page.getByRole('heading', { name: 'Processes' }).count(), 0);
    const before = h.calls('ListProcesses').length;
    await h.tick(20000);
    await new Promise((r) => setTimeout(r, 150));
    assert.equal(h.calls('ListProcesses').length, before, 'no refresh once the view is left');
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('a slow listing that answers after a newer one does not replace it', async () => {
  const slow = pending();
  const h = await openPage({ fixtures: { ...machine, ListProcesses: slow }, clock: true });
  try {
    const { page } = h;
    await mainNav(page, 'Processes');
    await h.waitCalls('ListProcesses', 1);
    h.set('ListProcesses', kList.slice(0, 3));
    await page.getByRole('button', { name: 'Refresh' }).click();
    await page.locator('.proc-count').getByText('3 running').waitFor();
    slow.resolve(kList);
    await new Promise((r) => setTimeout(r, 200));
    assert.equal(await page.locator('.proc-count').innerText(), '3 running');
    assert.equal(await page.locator('#main tbody tr').count(), 3);
  } finally {
    await h.close();
  }
});
