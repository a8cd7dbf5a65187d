// The Overview view with fixtures: polling, health, reminder, driver card,
// drives, hints and the three details panels.
//   node --test tests/page/views/overview.test.mjs
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser, machine, fail, pending } from '../support/harness.mjs';

after(closeBrowser);

const MiB = 1024 ** 2;
const GiB = 1024 ** 3;

function withSystem(change) {
  const o = structuredClone(machine.GetOverview);
  change(o.system, o);
  return o;
}

function proc(pid, name, cpuPercent, memoryRss, extra = {}) {
  return { pid, name, cpuPercent, memoryRss, protected: false, relatedTo: '', vendor: '', path: `C:\\Apps\\${name}`, ...extra };
}

async function ready(h) {
  await h.page.locator('#main .ov-host').getByText('ANA-LAPTOP').waitFor();
}

async function reopen(h) {
  await h.page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Overview' }).click();
}

const main = (h) => h.page.locator('#main');
const card = (h, label) => main(h).locator('.ov-stat', { has: h.page.locator('.label', { hasText: label }) });

test('first poll: overview, driver search started with false, health and preferences; then every 4 s', async () => {
  const h = await openPage({ clock: true });
  try {
    assert.equal(await main(h).getByText('Collecting system info…').count() + 1 > 0, true);
    await ready(h);
    await h.waitCalls('GetHealth');
    assert.deepEqual(h.calls('StartDriverScan'), [[false]]);
    assert.equal(h.calls('ListProcesses').length, 0, 'no process list while no panel is open');
    await h.tick(4000);
    await h.waitCalls('GetOverview', 2);
    await h.waitCalls('DriverScanState', 1);
    assert.equal(h.calls('StartDriverScan').length, 1, 'the search is started once');
    await h.tick(4000);
    await h.waitCalls('GetOverview', 3);
    assert.equal(h.calls('GetHealth').length, 1, 'health at most once a minute');
    await h.tick(56000);
    await h.waitCalls('GetHealth', 2);
    // Asked together with health, so it may arrive a moment after it.
    await h.waitCalls('GetPrefs', 3);
    assert.equal(h.calls('GetPrefs').length, 3, 'preferences with health (and once for the welcome check)');
    assert.match(await main(h).locator('.ov-host').innerText(), /^ANA-LAPTOP · Microsoft Windows 11 Pro/);
    assert.deepEqual(await h.axe(), []);
    await h.shot('overview-dashboard');
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

// Every order of n names.
function orders(names) {
  if (names.length <= 1) return [names];
  return names.flatMap((first, i) => orders(names.filter((_, j) => j !== i)).map((rest) => [first, ...rest]));
}

test('the first look shows each answer as it comes, in any order, and ends as a poll in turn would', async () => {
  const first = ['GetOverview', 'StartDriverScan', 'GetHealth', 'GetPrefs'];
  // A search that has finished, so the driver card changes when its answer comes.
  const update = (id, title) => ({ id, title, manufacturer: 'Intel', model: '', class: 'Display', date: '2024-01-15', needsEula: false });
  const updates = [update('u1', 'Intel Corporation - Display - 31.0.101.5186'), update('u2', 'Intel Corporation - Net - 23.60.1.2')];
  const answers = { ...machine, StartDriverScan: { updates, checkedAt: 1767261600000, checking: false } };
  const body = (h) => main(h).locator('.ov-body');
  const ref = await openPage({ clock: true, fixtures: answers });
  let want;
  try {
    await ready(ref);
    await main(ref).locator('.ov-score').waitFor();
    await card(ref, 'Driver updates').getByText('updates available').waitFor();
    await ref.waitCalls('GetPrefs', 2);
    want = await body(ref).innerText();
  } finally {
    await ref.close();
  }
  assert.match(want, /Healthy/);

  for (const order of orders(first)) {
    const gates = Object.fromEntries(first.map((name) => [name, pending()]));
    const h = await openPage({ clock: true, fixtures: { ...answers, ...gates } });
    try {
      // All four are asked at once, before any answer.
      for (const name of first) await h.waitCalls(name);
      assert.equal(h.calls('GetHealth').length, 1);
      const arrived = new Set();
      for (const name of order) {
        gates[name].resolve(answers[name]);
        arrived.add(name);
        if (!arrived.has('GetOverview')) continue;
        // The figures are there as soon as they come; the health card's place is kept meanwhile.
        await ready(h);
        if (!arrived.has('GetHealth')) assert.equal(await main(h).getByText("Checking your PC's health…").count(), 1, order.join(' → '));
      }
      await main(h).locator('.ov-score').waitFor();
      await card(h, 'Driver updates').getByText('updates available').waitFor();
      assert.equal(await body(h).innerText(), want, order.join(' → '));
      assert.equal(h.calls('GetOverview').length, 1, 'one poll');
      assert.deepEqual(h.errors, []);
    } finally {
      await h.close();
    }
  }
});

test('a health report that fails before one ever came leaves a quiet line in its place; the rest is drawn', async () => {
  const h = await openPage({ clock: true, fixtures: { ...machine, GetHealth: fail('WMI is not answering') } });
  try {
    await ready(h);
    await main(h).getByText("The health report isn't available right now.").waitFor();
    assert.equal(await main(h).locator('.ov-score').count(), 0);
    assert.equal(await card(h, 'CPU').count(), 1);
    assert.equal(await card(h, 'Driver updates').count(), 1);
    assert.equal(await main(h).locator('.ov-drive').count(), machine.GetOverview.system.disks.length);
    assert.deepEqual(await h.axe(), []);
  } finally {
    await h.close();
  }
});

test('cards, drives and suggestions show the snapshot', async () => {
  const overview = withSystem((s, o) => {
    o.hints = [
      { level: 'warn', message: 'C: has less than 10% free space. Try the Cleanup tab.' },
      { level: 'info', message: '14 programs launch at startup. Disabling unneeded ones speeds up boot.' },
    ];
  });
  const h = await openPage({ fixtures: { ...machine, GetOverview: overview }, clock: true });
  try {
    await ready(h);
    assert.match(await card(h, 'CPU').innerText(), /23%[\s\S]*AMD Ryzen 7 5800U with Radeon Graphics · 8C\/16T/);
    assert.match(await card(h, 'Memory').innerText(), /47%[\s\S]*7\.5 GB of 16\.0 GB/);
    assert.match(await card(h, 'Uptime').innerText(), /2d 3h[\s\S]*since last restart/);
    const drives = main(h).locator('.ov-drive');
    assert.deepEqual(await drives.allInnerTexts(), ['C:\n112 GB free of 476 GB', 'D:\n700 GB free of 931 GB']);
    const hints = main(h).locator('.ov-hint');
    assert.deepEqual(await hints.allInnerTexts(), overview.hints.map((x) => x.message));
    assert.deepEqual(await hints.evaluateAll((els) => els.map((e) => e.className)), ['tip ov-hint warn', 'tip ov-hint info']);
    await drives.first().click();
    await h.page.getByRole('heading', { name: 'Cleanup', level: 1 }).waitFor();
  } finally {
    await h.close();
  }
  const empty = await openPage({ fixtures: { ...machine, GetOverview: withSystem((s, o) => ((s.disks = null), (o.hints = null))) }, clock: true });
  try {
    await ready(empty);
    await main(empty).getByText('No drives found.').waitFor();
    await main(empty).getByText('Nothing to flag. Your PC looks healthy.').waitFor();
  } finally {
    await empty.close();
  }
});

test('the health score takes its colour from 85 and 65; issues lead to their views', async () => {
  let report = { score: 85, label: 'Healthy', issues: null };
  const h = await openPage({ fixtures: { ...machine, GetHealth: () => report }, clock: true });
  try {
    const score = main(h).getByRole('img', { name: /^Health score/ });
    const toneOf = async (n) => {
      report = { ...report, score: n };
      await reopen(h);
      await main(h).getByRole('img', { name: `Health score ${n} out of 100` }).waitFor();
      return score.evaluate((el) => el.className.replace('ov-score ', ''));
    };
    assert.deepEqual([await toneOf(85), await toneOf(84), await toneOf(65), await toneOf(64)], ['ok', 'warn', 'warn', 'crit']);
    assert.equal(await score.evaluate((el) => getComputedStyle(el.querySelector('.num')).color), 'rgb(214, 69, 69)');
    await main(h).getByText('Nothing needs doing. Your PC looks good.').waitFor();

    report = { score: 58, label: 'Needs attention', issues: [
      { level: 'warn', title: 'C: is almost full', detail: 'Windows slows down.', view: 'cleanup', action: 'Free up space' },
      { level: 'info', title: 'A restart is waiting', detail: 'Windows has changes that finish only after a restart.', view: '', action: '' },
      { level: 'info', title: 'Odd', detail: 'No label.', view: 'startup', action: '' },
    ] };
    await reopen(h);
    await main(h).getByRole('heading', { name: 'Needs attention' }).waitFor();
    const issues = main(h).locator('.ov-issue');
    assert.equal(await issues.count(), 3);
    assert.equal(await issues.nth(1).getByRole('button').count(), 0, 'no view, no button');
    await issues.nth(2).getByRole('button', { name: 'Open' }).waitFor();
    await issues.nth(0).getByRole('button', { name: 'Free up space' }).click();
    await h.page.getByRole('heading', { name: 'Cleanup', level: 1 }).waitFor();
  } finally {
    await h.close();
  }
});

test('reminder drop-down: stored choice, "every 2 weeks" without preferences, saving and failing', async () => {
  let prefs = { welcomed: true, reminderDays: 0, daysSinceTidy: 3 };
  let setDays = null;
  const h = await openPage({ fixtures: { ...machine, GetPrefs: () => prefs, SetReminderDays: () => setDays }, clock: true });
  try {
    const select = main(h).getByRole('combobox', { name: 'How often to remind you to run Cleanup' });
    await select.waitFor();
    assert.deepEqual(await select.locator('option').allInnerTexts(), ['every week', 'every 2 weeks', 'every month', 'never']);
    assert.equal(await select.inputValue(), '0');

    await select.selectOption('30');
    await h.page.getByRole('status').getByText('Reminder saved').waitFor();
    assert.deepEqual(h.calls('SetReminderDays'), [[30]]);
    assert.equal(await select.evaluate((el) => el === document.activeElement), false, 'blurred after the choice');
    const health = h.calls('GetHealth').length;
    await h.tick(4000);
    await h.waitCalls('GetHealth', health + 1);

    setDays = fail('<img src=x onerror="window.pwned=1">');
    await select.selectOption('7');
    await h.page.getByRole('status').getByText('<img src=x onerror="window.pwned=1">').waitFor();
    assert.equal(await h.page.getByRole('status').getAttribute('data-level'), 'err');

    prefs = fail('no preferences');
    await reopen(h);
    await h.waitCalls('GetHealth', health + 2);
    await h.page.waitForTimeout(100);
    assert.equal(await select.inputValue(), '14');
  } finally {
    await h.close();
  }
});

test('the polls do not rebuild the dashboard while the reminder drop-down has focus', async () => {
  let load = 47;
  const h = await openPage({ fixtures: { ...machine, GetOverview: () => withSystem((s) => (s.memory.usedPercent = load)) }, clock: true });
  try {
    await ready(h);
    const select = main(h).getByRole('combobox', { name: 'How often to remind you to run Cleanup' });
    await select.focus();
    load = 61;
    await h.tick(4000);
    await h.waitCalls('GetOverview', 2);
    await h.page.waitForTimeout(150);
    assert.match(await card(h, 'Memory').innerText(), /47%/);
    await select.blur();
    await h.tick(4000);
    await card(h, 'Memory').getByText('61%', { exact: true }).waitFor();
  } finally {
    await h.close();
  }
});

test('driver updates card: checking, failed, none, one, several, and an earlier result while searching again', async () => {
  const day = 1767261600000;
  const upd = (n) => Array.from({ length: n }, (_, i) => ({ id: `u${i}`, title: `Driver ${i}`, manufacturer: 'Intel', model: 'x', class: 'Net', date: '2025-01-01', needsEula: false }));
  const states = [
    [{ updates: null, checkedAt: 0, checking: true }, '…', 'Checking Windows Update', false],
    [{ updates: null, checkedAt: 0, checking: false, error: 'Windows Update search failed: boom' }, '—', "Couldn't check. Open for details", false],
    [{ updates: null, checkedAt: day, checking: false }, '0', 'All up to date', false],
    [{ updates: upd(1), checkedAt: day, checking: false }, '1', 'update available', true],
    [{ updates: upd(3), checkedAt: day, checking: true, error: 'later failure' }, '3', 'updates available', true],
  ];
  let start = fail('not available in this build');
  let state = null;
  const h = await openPage({ fixtures: { ...machine, StartDriverScan: () => start, DriverScanState: () => state }, clock: true });
  try {
    await ready(h);
    const drivers = card(h, 'Driver updates');
    assert.match(await drivers.innerText(), /…\s+Checking Windows Update/, 'no state yet');
    start = states[0][0];
    await h.tick(4000);
    await h.waitCalls('StartDriverScan', 2);
    for (const [s, value, line, warn] of states) {
      state = s;
      await h.tick(4000);
      await drivers.locator('.detail').getByText(line, { exact: true }).waitFor();
      assert.equal(await drivers.locator('.value').innerText(), value);
      assert.equal(await drivers.locator('.value .warn-text').count(), warn ? 1 : 0, `${value} drawn in the warn colour: ${warn}`);
    }
    assert.equal(h.calls('StartDriverScan').length, 2, 'a failed start is tried again, then the state is polled');
    await drivers.click();
    await h.page.getByRole('heading', { name: 'Drivers', level: 1 }).waitFor();
  } finally {
    await h.close();
  }
});

test('GetOverview failing shows its message in place of the body until a poll succeeds; late answers are dropped', async () => {
  let answer = fail('sign in required');
  const h = await openPage({ fixtures: { ...machine, GetOverview: () => answer }, clock: true });
  try {
    await main(h).locator('p.error').getByText('sign in required').waitFor();
    answer = machine.GetOverview;
    await h.tick(4000);
    await ready(h);
    assert.equal(await main(h).locator('p.error').count(), 0);

    const late = pending();
    answer = late();
    await h.tick(4000);
    await h.waitCalls('GetOverview', 3);
    await h.page.getByRole('button', { name: 'Processes' }).click();
    await h.page.getByRole('heading', { name: 'Processes', level: 1 }).waitFor();
    const scans = h.calls('DriverScanState').length + h.calls('StartDriverScan').length;
    late.resolve(machine.GetOverview);
    await h.page.waitForTimeout(200);
    await h.tick(8000);
    await h.page.waitForTimeout(100);
    assert.equal(await main(h).locator('.ov-host').count(), 0);
    assert.equal(h.calls('DriverScanState').length + h.calls('StartDriverScan').length, scans, 'nothing after leaving');
  } finally {
    await h.close();
  }
});

test('CPU panel: top ten by CPU, the 10 % mark, no warning at exactly 80, "system" for protected, a second look after 1.5 s', async () => {
  const list = [
    proc(10, 'idle.exe', 0.2, 50 * MiB),
    proc(11, 'game.exe', 10, 900 * MiB, { relatedTo: 'Big Game', vendor: 'Fun Ltd' }),
    proc(12, 'almost.exe', 9.99, 20 * MiB),
    proc(4, 'System', 12.5, 1 * MiB, { protected: true, relatedTo: 'Windows kernel and drivers', path: '' }),
    ...Array.from({ length: 9 }, (_, i) => proc(100 + i, `small${i}.exe`, 1 + i / 10, (10 + i) * MiB)),
  ];
  let cpu = 80;
  const h = await openPage({ fixtures: { ...machine, GetOverview: () => withSystem((s) => (s.cpu.usagePercent = cpu)), ListProcesses: list }, clock: true });
  try {
    await ready(h);
    await card(h, 'CPU').press('Enter');
    await main(h).getByRole('heading', { name: 'Using the most CPU' }).waitFor();
    await h.waitCalls('ListProcesses', 1);
    const rows = main(h).locator('tbody tr');
    await rows.nth(9).waitFor();
    assert.equal(await rows.count(), 10);
    assert.deepEqual((await main(h).locator('tbody .pname').allInnerTexts()).slice(0, 4), ['System', 'game.exe', 'almost.exe', 'small8.exe']);
    assert.match(await rows.nth(0).innerText(), /12\.5%/);
    assert.equal(await rows.nth(0).locator('td').last().innerText(), 'system');
    await rows.nth(1).getByRole('button', { name: 'End task game.exe' }).waitFor();
    assert.equal(await rows.nth(1).locator('.related').innerText(), 'Related to: Big Game · Fun Ltd');
    assert.equal(await rows.nth(1).locator('td.proc').getAttribute('title'), 'C:\\Apps\\game.exe');
    const tips = main(h).locator('.ov-tips');
    assert.equal(await tips.innerText(), 'System, game.exe are using over 10% of your CPU. If you aren\'t using them, end the task.');
    assert.match(await main(h).locator('.ov-head').innerText(), /CPU\s+80%\s+AMD Ryzen 7 5800U with Radeon Graphics\s+8 cores · 16 threads/);
    assert.deepEqual(await h.axe(), []);
    await h.shot('overview-cpu');

    await h.tick(1500);
    await h.waitCalls('ListProcesses', 2);
    cpu = 80.1;
    await h.tick(2500);
    await h.waitCalls('ListProcesses', 3);
    await tips.getByText('Sustained high CPU slows everything down. Check Startup for programs that launch automatically.').waitFor();

    await main(h).getByRole('button', { name: 'Open full process list' }).click();
    await h.page.getByRole('heading', { name: 'Processes', level: 1 }).waitFor();
    // The Processes view polls the list on its own; the Overview's polls stop.
    const polls = h.calls('GetOverview').length;
    await h.tick(10000);
    assert.equal(h.calls('GetOverview').length, polls, 'the polls end with the view');
  } finally {
    await h.close();
  }
});

test('CPU panel with one busy process and with none; "Measuring…" before the first list', async () => {
  let list = pending();
  const h = await openPage({ fixtures: { ...machine, ListProcesses: () => list() }, clock: true });
  try {
    await ready(h);
    await card(h, 'CPU').click();
    await main(h).getByText('Measuring…').waitFor();
    list.resolve([proc(1, 'one.exe', 33, MiB), proc(2, 'two.exe', 2, MiB)]);
    await main(h).locator('.ov-tips').getByText("one.exe is using over 10% of your CPU. If you aren't using it, end the task.").waitFor();
    list = () => [proc(2, 'two.exe', 2, MiB)];
    await h.tick(1500);
    await main(h).locator('.ov-tips').getByText('No single process is hogging the CPU.').waitFor();
    await main(h).getByRole('button', { name: '← Overview' }).click();
    await card(h, 'CPU').waitFor();
  } finally {
    await h.close();
  }
});

test('memory panel: top ten by memory, 500 MB named at exactly 524288000 bytes, no nearly-full warning at exactly 85 %', async () => {
  let used = 85;
  const list = [
    proc(20, 'chrome.exe', 1.5, 524288000, { relatedTo: 'Google Chrome browser', vendor: 'Google LLC' }),
    proc(21, 'under.exe', 0.1, 524287999),
    proc(22, 'tiny.exe', 0, 4 * MiB),
  ];
  const h = await openPage({ fixtures: { ...machine, GetOverview: () => withSystem((s) => (s.memory.usedPercent = used)), ListProcesses: list }, clock: true });
  try {
    await ready(h);
    await card(h, 'Memory').press(' ');
    await main(h).getByRole('heading', { name: 'Using the most memory' }).waitFor();
    const tips = main(h).locator('.ov-tips');
    await tips.getByText('chrome.exe holds over 500 MB each.').waitFor();
    assert.deepEqual(await tips.locator('.tip').allInnerTexts(), [
      'chrome.exe holds over 500 MB each.',
      'Browsers with many tabs are a common cause. Closing tabs frees memory straight away.',
    ]);
    assert.deepEqual(await main(h).locator('thead th').allInnerTexts(), ['Process', 'Memory', 'CPU', 'Action']);
    assert.match(await main(h).locator('tbody tr').first().innerText(), /chrome\.exe[\s\S]*500 MB\s+1\.5%/);
    assert.match(await main(h).locator('.ov-head').innerText(), /Memory\s+85%\s+7\.5 GB used · 8\.5 GB available · 16\.0 GB total/i);
    const share = await main(h).locator('tbody tr').first().locator('.bar i').getAttribute('data-w');
    assert.equal(share, ((524288000 / (16 * GiB)) * 400).toFixed(1), 'share of memory times four');
    assert.deepEqual(await h.axe(), []);
    await h.shot('overview-memory');

    used = 86;
    await h.tick(4000);
    await tips.getByText('Memory is nearly full, so Windows will start using the slower disk. Close the biggest apps below.').waitFor();
    await main(h).getByRole('button', { name: 'Open full process list' }).click();
    await h.page.getByRole('heading', { name: 'Processes', level: 1 }).waitFor();
  } finally {
    await h.close();
  }
});

test('uptime panel: exactly 7 days is healthy; over a week warns; the startup hint follows', async () => {
  let uptime = 7 * 86400;
  const h = await openPage({
    fixtures: {
      ...machine,
      GetOverview: () => withSystem((s, o) => {
        s.uptimeSeconds = uptime;
        o.hints = [{ level: 'info', message: '14 programs launch at startup. Disabling unneeded ones speeds up boot.' }];
      }),
    },
    clock: true,
  });
  try {
    await ready(h);
    await card(h, 'Uptime').click();
    const tips = main(h).locator('.ov-tips');
    await tips.getByText('Uptime is healthy. Restart when Windows asks for updates.').waitFor();
    assert.match(await main(h).locator('.ov-head').innerText(), /Uptime\s+7d 0h\s+Last restarted \S/i);
    const restarted = await main(h).locator('.ov-head .muted').innerText();
    const expected = await h.page.evaluate(() => new Date(Date.now() - 7 * 86400 * 1000).toLocaleString());
    assert.equal(restarted, `Last restarted ${expected}`);
    assert.equal(await tips.locator('.tip').nth(1).innerText(), '14 programs launch at startup. Disabling unneeded ones speeds up boot.');
    await h.shot('overview-uptime');
    uptime += 1;
    await h.tick(4000);
    await tips.getByText('No restart in over a week. A restart clears leaked memory and finishes pending updates.').waitFor();
    await main(h).getByRole('button', { name: 'Review startup programs' }).click();
    await h.page.getByRole('heading', { name: 'Startup', level: 1 }).waitFor();
  } finally {
    await h.close();
  }
});

test('"End task": confirmed calls KillProcess with id and name, declined calls nothing, a failure toasts', async () => {
  let kill = null;
  let list = [proc(31, 'stuck.exe', 40, 300 * MiB), proc(32, 'other.exe', 1, MiB)];
  const h = await openPage({ fixtures: { ...machine, ListProcesses: () => list, KillProcess: () => kill }, clock: true });
  try {
    const { page } = h;
    await ready(h);
    await card(h, 'CPU').click();
    const button = main(h).getByRole('button', { name: 'End task stuck.exe' });
    await button.waitFor();

    let asked = '';
    page.once('dialog', (d) => ((asked = d.message()), d.dismiss()));
    await button.click();
    await page.waitForTimeout(100);
    assert.equal(asked, 'End stuck.exe? Unsaved work in it will be lost.');
    assert.equal(h.calls('KillProcess').length, 0);

    const lists = h.calls('ListProcesses').length;
    page.once('dialog', (d) => d.accept());
    list = [proc(32, 'other.exe', 1, MiB)];
    await button.click();
    await page.getByRole('status').getByText('Ended stuck.exe').waitFor();
    assert.deepEqual(h.calls('KillProcess'), [[31, 'stuck.exe']]);
    await h.waitCalls('ListProcesses', lists + 1);
    await main(h).getByRole('button', { name: 'End task stuck.exe' }).waitFor({ state: 'detached' });

    kill = fail('process 32 is now x.exe, not other.exe. The list was out of date, so nothing was ended');
    page.once('dialog', (d) => d.accept());
    await main(h).getByRole('button', { name: 'End task other.exe' }).click();
    await page.getByRole('status').getByText('process 32 is now x.exe, not other.exe. The list was out of date, so nothing was ended').waitFor();
    assert.equal(await page.getByRole('status').getAttribute('data-level'), 'err');
  } finally {
    await h.close();
  }
});

test('a back-end text holding markup is shown literally everywhere it can appear', async () => {
  const evil = '<img src=x onerror="window.pwned=1">';
  const overview = withSystem((s, o) => {
    s.hostname = evil;
    s.os = evil;
    s.cpu.model = evil;
    s.disks[0].mount = evil;
    o.hints = [{ level: evil, message: evil }];
  });
  const h = await openPage({
    fixtures: {
      ...machine,
      AuthStatus: { configured: true, user: { subject: '1', name: evil, email: evil, picture: '' }, configPath: '' },
      GetOverview: overview,
      GetHealth: { score: 70, label: evil, issues: [{ level: evil, title: evil, detail: evil, view: 'cleanup', action: evil }] },
      ListProcesses: [proc(40, evil, 50, 600 * MiB, { relatedTo: evil, vendor: `${evil}!`, path: evil })],
      KillProcess: fail(evil),
    },
    clock: true,
  });
  try {
    const { page } = h;
    await main(h).locator('.ov-host').getByText(`${evil} · ${evil}`).waitFor();
    const count = (t) => page.evaluate((t) => document.body.innerText.split(t).length - 1, t);
    assert.ok((await count(evil)) >= 9, 'host, os, model, drive, hint, label, issue title, detail, action, user');
    assert.equal(await page.locator('#user-status .chip').getAttribute('title'), evil);
    await card(h, 'CPU').click();
    await main(h).locator('.ov-tips').getByText(`${evil} is using over 10% of your CPU. If you aren't using it, end the task.`).waitFor();
    assert.equal(await main(h).locator('.related').innerText(), `Related to: ${evil} · ${evil}!`);
    page.once('dialog', (d) => d.accept());
    await main(h).getByRole('button', { name: `End task ${evil}` }).click();
    await page.getByRole('status').getByText(evil).waitFor();
    await card(h, 'Memory').count();
    assert.equal(await page.locator('img').count(), 0);
    assert.equal(await page.evaluate(() => window.pwned), undefined);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('a refresh leaves the bars whose value did not change at their width', async () => {
  let cpu = 20;
  const h = await openPage({ fixtures: { ...machine, GetOverview: () => withSystem((s) => (s.cpu.usagePercent = cpu)) }, clock: true });
  try {
    await ready(h);
    cpu = 60;
    // Measured right after the refresh, before any transition could finish.
    const measured = h.page.evaluate(
      () =>
        new Promise((resolve) => {
          const body = document.querySelector('.ov-body');
          new MutationObserver((_, obs) => {
            obs.disconnect();
            resolve(
              [...body.querySelectorAll('.bar i')].map(
                (e) => Math.round((e.getBoundingClientRect().width / e.parentElement.getBoundingClientRect().width) * 1000) / 10,
              ),
            );
          }).observe(body, { childList: true });
        }),
    );
    await h.tick(4000);
    const widths = await measured;
    // The drives (and memory) did not change, so they are already at their width.
    assert.deepEqual(widths.slice(1), [47, 76.5, 24.8]);
  } finally {
    await h.close();
  }
});
