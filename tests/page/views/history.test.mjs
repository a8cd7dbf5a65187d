// The history the page keeps while a view is open: the Overview's CPU and
// memory lines over the last five minutes, and each process's CPU trend.
//   node --test tests/page/views/history.test.mjs
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser, machine } from '../support/harness.mjs';

after(closeBrowser);

const withUse = (cpu, mem) => {
  const o = structuredClone(machine.GetOverview);
  o.system.cpu.usagePercent = cpu;
  o.system.memory.usedPercent = mem;
  return o;
};

// The polyline's points as numbers.
const points = (locator) =>
  locator.locator('polyline').getAttribute('points').then((p) => p.split(' ').map((xy) => xy.split(',').map(Number)));

test('the CPU and memory cards draw the last five minutes of polls, oldest dropped', async () => {
  let n = 0;
  const cpu = [10, 50, 90, 30];
  const h = await openPage({ clock: true, fixtures: { ...machine, GetOverview: () => withUse(cpu[n++ % 4], 40 + (n % 2)) } });
  try {
    const { page } = h;
    const card = page.locator('[data-key="card-cpu"]');
    await card.locator('.value').waitFor();
    assert.equal(await card.locator('.spark polyline').count(), 0, 'one sample draws no line');
    for (let i = 0; i < 3; i++) await h.tick(4000);
    // A tick only starts a poll; wait for the fourth sample's answer to be drawn.
    await page.waitForFunction(
      () => document.querySelector('[data-key="card-cpu"] polyline')?.getAttribute('points').split(' ').length === 4,
    );
    const p = await points(card);
    assert.equal(p.length, 4);
    // Newest at the right edge; 90 % high up, 10 % low down.
    assert.equal(p[3][0], 160);
    assert.deepEqual(p.map(([, y]) => y), [28.8, 16, 3.2, 22.4]);
    assert.match(await card.locator('.spark .sr-only').innerText(), /CPU use over the last 5 minutes: from 10% to 90%/);
    assert.equal(await page.locator('[data-key="card-mem"] polyline').count(), 1);

    // Five minutes on, the first samples have left the window.
    for (let i = 0; i < 75; i++) await h.tick(4000);
    await page.waitForFunction(() => document.querySelector('[data-key="card-cpu"] polyline')?.getAttribute('points').split(' ').length === 75);
    await card.click();
    await page.locator('.ov-head .spark polyline').waitFor();
    assert.deepEqual(await h.axe(), []);
    await h.shot('overview-history');
  } finally {
    await h.close();
  }
});

test('each process row shows its CPU trend once it has two samples, and a process gone takes its history with it', async () => {
  let round = 0;
  const list = () => {
    round++;
    const rows = structuredClone(machine.ListProcesses);
    rows[1].cpuPercent = round * 10;
    return round >= 3 ? rows.filter((p) => p.pid !== 2210) : rows;
  };
  const h = await openPage({ clock: true, fixtures: { ...machine, ListProcesses: list } });
  try {
    const { page } = h;
    await page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Processes' }).click();
    await page.locator('tr[data-pid="1320"]').waitFor();
    assert.equal(await page.locator('.proc-trend').count(), 0);
    await h.tick(5000);
    await page.locator('tr[data-pid="1320"] .proc-trend polyline').waitFor();
    assert.equal(await page.locator('tr[data-pid="2210"] .proc-trend').count(), 1);
    await h.tick(5000);
    await page.waitForFunction(() => !document.querySelector('tr[data-pid="2210"]'));
    const p = await points(page.locator('tr[data-pid="1320"] .proc-trend'));
    assert.deepEqual(p.map(([, y]) => y), [16.2, 14.4, 12.6]);
    assert.deepEqual(await h.axe(), []);
  } finally {
    await h.close();
  }
});
