// The dashboard: health, the four cards, drives and hints, polled every 4 s,
// with details panels for CPU, memory and uptime.
import { api } from '../../api';
import { errorText, formatBytes, formatDuration } from '../../format';
import { Fragment, html, join, render } from '../../html';
import { navigate } from '../../nav';
import { showToast } from '../../toast';
import type { DriverScanState, HealthReport, OverviewResult, Prefs, Process } from '../../types/generated';
import { ask } from '../../ui';
import type { ViewBuilder } from '../../view';
import { remember, type Sample, sparkline } from '../../sparkline';
import { relatedLine, scrollTable, usageBar } from '../../widgets';

type Panel = 'cpu' | 'mem' | 'uptime';

const kPollMs = 4000;
const kHealthMs = 60000;
const kSecondLookMs = 1500;
const kBigProcess = 500 * 1024 * 1024;
const kReminders: ReadonlyArray<[number, string]> = [
  [7, 'every week'],
  [14, 'every 2 weeks'],
  [30, 'every month'],
  [0, 'never'],
];

// ---- state

interface State {
  panel: Panel | null;
  overview: OverviewResult | null;
  processes: Process[];
  scan: DriverScanState | null;
  health: HealthReport | null;
  healthFailed: boolean; // no report has ever arrived, and the last try failed
  prefs: Prefs | null;
  healthFetchedAt: number;
  // The figures of the last minutes, kept while the view is open.
  cpuHistory: Sample[];
  memHistory: Sample[];
  now: number;
}

// What the renderers read: a state whose overview has arrived.
type Shown = State & { overview: OverviewResult };

type Note = [warn: boolean, text: Fragment | string];

// ---- renderers: the dashboard

function driverCard(scan: DriverScanState | null): Fragment {
  let value: Fragment;
  let line: string;
  if (!scan || (scan.checking && scan.checkedAt === 0)) {
    value = html`…`;
    line = 'Checking Windows Update';
  } else if (scan.error && scan.checkedAt === 0) {
    value = html`—`;
    line = "Couldn't check. Open for details";
  } else {
    const n = scan.updates?.length ?? 0;
    value = n === 0 ? html`0` : html`<span class="warn-text">${n}</span>`;
    line = n === 0 ? 'All up to date' : n === 1 ? 'update available' : 'updates available';
  }
  return html`<div class="card ov-stat" role="button" tabindex="0" data-nav="drivers" data-key="card-drivers" data-slot="drivers">
    <div class="label">Driver updates</div>
    <div class="value">${value}</div>
    <div class="detail">${line}</div>
    <span class="more" aria-hidden="true">Details →</span>
  </div>`;
}

function healthCard(report: HealthReport, prefs: Prefs | null): Fragment {
  const score = report.score;
  const tone = score >= 85 ? 'ok' : score >= 65 ? 'warn' : 'crit';
  const issues = report.issues ?? [];
  const chosen = prefs?.reminderDays ?? 14;
  return html`<section class="card ov-health" aria-labelledby="ov-health-title" data-slot="health">
    <div class="ov-score ${tone}" role="img" aria-label="Health score ${score} out of 100">
      <span class="num">${score}</span><span class="of">out of 100</span>
    </div>
    <div class="ov-health-main">
      <h2 id="ov-health-title">${report.label}</h2>
      ${issues.length === 0
        ? html`<p class="muted">Nothing needs doing. Your PC looks good.</p>`
        : html`<div class="ov-issues">${issues.map(
            (i, n) => html`<div class="tip ov-issue ${i.level === 'warn' ? 'warn' : 'info'}">
              <div><b>${i.title}</b><div class="muted">${i.detail}</div></div>
              ${i.view ? html`<button type="button" class="btn small" data-nav="${i.view}" data-key="issue-${n}">${i.action || 'Open'}</button>` : ''}
            </div>`,
          )}</div>`}
      <div class="ov-reminder">
        <span class="muted">Remind me to tidy up</span>
        <select class="select" aria-label="How often to remind you to run Cleanup" data-key="reminder">
          ${kReminders.map(([days, label]) => html`<option value="${days}"${days === chosen ? html` selected` : ''}>${label}</option>`)}
        </select>
      </div>
    </div>
  </section>`;
}

// The health card's place is kept from the start, so nothing moves when the
// report comes; a report that never came leaves a quiet line there.
function healthSlot(s: State): Fragment {
  if (s.health) return healthCard(s.health, s.prefs);
  const line = s.healthFailed ? "The health report isn't available right now." : "Checking your PC's health…";
  return html`<section class="card ov-health ov-health-quiet" data-slot="health"${s.healthFailed ? '' : html` aria-busy="true"`}>
    <p class="muted">${line}</p>
  </section>`;
}

function dashboard(s: Shown): Fragment {
  const sys = s.overview.system;
  const disks = sys.disks ?? [];
  const hints = s.overview.hints ?? [];
  return html`${healthSlot(s)}
    <div class="ov-cards">
      <div class="card ov-stat" role="button" tabindex="0" data-open="cpu" data-key="card-cpu">
        <div class="label">CPU</div>
        <div class="value">${Math.round(sys.cpu.usagePercent)}%</div>
        ${usageBar(sys.cpu.usagePercent)}
        ${sparkline(s.cpuHistory, s.now, 'CPU use')}
        <div class="detail">${sys.cpu.model} · ${sys.cpu.cores}C/${sys.cpu.threads}T</div>
        <span class="more" aria-hidden="true">Details →</span>
      </div>
      <div class="card ov-stat" role="button" tabindex="0" data-open="mem" data-key="card-mem">
        <div class="label">Memory</div>
        <div class="value">${Math.round(sys.memory.usedPercent)}%</div>
        ${usageBar(sys.memory.usedPercent)}
        ${sparkline(s.memHistory, s.now, 'Memory use')}
        <div class="detail">${formatBytes(sys.memory.used)} of ${formatBytes(sys.memory.total)}</div>
        <span class="more" aria-hidden="true">Details →</span>
      </div>
      <div class="card ov-stat" role="button" tabindex="0" data-open="uptime" data-key="card-uptime">
        <div class="label">Uptime</div>
        <div class="value">${formatDuration(sys.uptimeSeconds)}</div>
        <div class="detail">since last restart</div>
        <span class="more" aria-hidden="true">Details →</span>
      </div>
      ${driverCard(s.scan)}
    </div>
    <div class="section-head"><h2>Drives</h2><span class="note">click a drive to free up space</span></div>
    <div class="panel ov-drives">
      ${disks.length === 0
        ? html`<p class="muted">No drives found.</p>`
        : disks.map(
            (d) => html`<div class="ov-drive" role="button" tabindex="0" data-nav="cleanup" data-key="drive-${d.mount}">
              <div class="ov-drive-top"><b>${d.mount}</b><span>${formatBytes(d.free)} free of ${formatBytes(d.total)}</span></div>
              ${usageBar(d.usedPercent)}
            </div>`,
          )}
    </div>
    <div class="section-head"><h2>Suggestions</h2></div>
    <div class="panel ov-hints">
      ${hints.length === 0
        ? html`<p class="muted">Nothing to flag. Your PC looks healthy.</p>`
        : hints.map((h) => html`<div class="tip ov-hint ${h.level === 'warn' ? 'warn' : 'info'}">${h.message}</div>`)}
    </div>`;
}

// ---- renderers: the details panels

const backBar = html`<div class="toolbar"><button type="button" class="btn ghost small" data-close data-key="close">← Overview</button></div>`;

function endCell(p: Process): Fragment {
  return p.protected
    ? html`<span class="muted">system</span>`
    : html`<button type="button" class="btn ghost small" data-kill="${p.pid}" data-key="kill-${p.pid}" aria-label="End task ${p.name}">End task</button>`;
}

function nameCell(p: Process, share: number): Fragment {
  return html`<td class="proc" title="${p.path}"><div class="pname">${p.name}</div>${relatedLine(p)}${usageBar(Math.min(100, share))}</td>`;
}

function processTable(headings: [string, string], rows: Fragment[], empty: string): Fragment {
  return scrollTable(html`<table class="table">
    <thead><tr><th scope="col">Process</th><th scope="col">${headings[0]}</th><th scope="col">${headings[1]}</th><th scope="col"><span class="sr-only">Action</span></th></tr></thead>
    <tbody>${rows.length === 0 ? html`<tr><td colspan="4" class="muted">${empty}</td></tr>` : rows}</tbody>
  </table>`);
}

function tips(items: readonly Note[]): Fragment {
  return html`<div class="panel ov-tips">${items.map(([warn, text]) => html`<div class="tip ${warn ? 'warn' : 'info'}">${text}</div>`)}</div>`;
}

function names(list: readonly Process[]): Fragment {
  return join(list.map((p) => p.name), ', ');
}

function cpuPanel(s: Shown): Fragment {
  const cpu = s.overview.system.cpu;
  const top = [...s.processes].sort((a, b) => b.cpuPercent - a.cpuPercent).slice(0, 10);
  const busy = top.filter((p) => p.cpuPercent >= 10);
  const notes: Note[] = [];
  if (busy.length === 1) notes.push([true, html`${names(busy)} is using over 10% of your CPU. If you aren't using it, end the task.`]);
  else if (busy.length > 1) notes.push([true, html`${names(busy)} are using over 10% of your CPU. If you aren't using them, end the task.`]);
  else notes.push([false, 'No single process is hogging the CPU.']);
  if (cpu.usagePercent > 80) {
    notes.push([true, 'Sustained high CPU slows everything down. Check Startup for programs that launch automatically.']);
  }
  return html`${backBar}
    <section class="panel ov-head">
      <div class="label">CPU</div>
      <div class="value">${Math.round(cpu.usagePercent)}%</div>
      <div class="muted">${cpu.model}</div>
      <div class="muted">${cpu.cores} cores · ${cpu.threads} threads</div>
      ${usageBar(cpu.usagePercent)}
      ${sparkline(s.cpuHistory, s.now, 'CPU use', 480, 48)}
    </section>
    <h2>Using the most CPU</h2>
    ${processTable(
      ['CPU', 'Memory'],
      top.map(
        (p) => html`<tr>${nameCell(p, p.cpuPercent)}<td><b>${p.cpuPercent.toFixed(1)}%</b></td><td class="muted">${formatBytes(p.memoryRss)}</td><td>${endCell(p)}</td></tr>`,
      ),
      'Measuring…',
    )}
    ${tips(notes)}
    <div class="toolbar">
      <button type="button" class="btn" data-nav="processes" data-sort="cpu" data-key="full">Open full process list</button>
      <button type="button" class="btn ghost" data-nav="startup" data-key="startup">Review startup programs</button>
    </div>`;
}

function memoryPanel(s: Shown): Fragment {
  const mem = s.overview.system.memory;
  const top = [...s.processes].sort((a, b) => b.memoryRss - a.memoryRss).slice(0, 10);
  const big = top.filter((p) => p.memoryRss >= kBigProcess);
  const notes: Note[] = [];
  if (mem.usedPercent > 85) {
    notes.push([true, 'Memory is nearly full, so Windows will start using the slower disk. Close the biggest apps below.']);
  }
  if (big.length === 1) notes.push([true, html`${names(big)} holds over 500 MB each.`]);
  else if (big.length > 1) notes.push([true, html`${names(big)} hold over 500 MB each.`]);
  else notes.push([false, 'No single process is using a large amount of memory.']);
  notes.push([false, 'Browsers with many tabs are a common cause. Closing tabs frees memory straight away.']);
  const share = (p: Process) => (mem.total > 0 ? (p.memoryRss / mem.total) * 100 * 4 : 0);
  return html`${backBar}
    <section class="panel ov-head">
      <div class="label">Memory</div>
      <div class="value">${Math.round(mem.usedPercent)}%</div>
      <div class="muted">${formatBytes(mem.used)} used · ${formatBytes(mem.available)} available · ${formatBytes(mem.total)} total</div>
      ${usageBar(mem.usedPercent)}
      ${sparkline(s.memHistory, s.now, 'Memory use', 480, 48)}
    </section>
    <h2>Using the most memory</h2>
    ${processTable(
      ['Memory', 'CPU'],
      top.map(
        (p) => html`<tr>${nameCell(p, share(p))}<td><b>${formatBytes(p.memoryRss)}</b></td><td class="muted">${p.cpuPercent.toFixed(1)}%</td><td>${endCell(p)}</td></tr>`,
      ),
      'Loading…',
    )}
    ${tips(notes)}
    <div class="toolbar">
      <button type="button" class="btn" data-nav="processes" data-sort="mem" data-key="full">Open full process list</button>
    </div>`;
}

function uptimePanel(s: Shown, now: number): Fragment {
  const sys = s.overview.system;
  const since = new Date(now - sys.uptimeSeconds * 1000).toLocaleString();
  const notes: Note[] = [
    sys.uptimeSeconds > 7 * 86400
      ? [true, 'No restart in over a week. A restart clears leaked memory and finishes pending updates.']
      : [false, 'Uptime is healthy. Restart when Windows asks for updates.'],
  ];
  const startupHint = (s.overview.hints ?? []).find((h) => h.message.includes('launch at startup'));
  if (startupHint) notes.push([true, startupHint.message]);
  return html`${backBar}
    <section class="panel ov-head">
      <div class="label">Uptime</div>
      <div class="value">${formatDuration(sys.uptimeSeconds)}</div>
      <div class="muted">Last restarted ${since}</div>
    </section>
    ${tips(notes)}
    <div class="toolbar">
      <button type="button" class="btn ghost" data-nav="startup" data-key="startup">Review startup programs</button>
    </div>`;
}

function bodyOf(s: Shown, now: number): Fragment {
  switch (s.panel) {
    case 'cpu':
      return cpuPanel(s);
    case 'mem':
      return memoryPanel(s);
    case 'uptime':
      return uptimePanel(s, now);
    default:
      return dashboard(s);
  }
}

// ---- wiring

// What the wiring shares: the state, the view's elements and its timers.
interface Wiring {
  s: State;
  host: HTMLElement;
  body: HTMLElement;
  disposed: boolean;
  // The second look at the processes after a panel opens.
  secondLook: ReturnType<typeof setTimeout> | undefined;
}

const kFrame = html`<div class="view-head"><h1>Overview</h1><span class="ov-host muted"></span></div>
      <div class="ov-body"><p class="muted">Collecting system info…</p></div>`;

function takeOverview(s: State, o: OverviewResult): void {
  s.overview = o;
  s.now = Date.now();
  s.cpuHistory = remember(s.cpuHistory, o.system.cpu.usagePercent, s.now);
  s.memHistory = remember(s.memHistory, o.system.memory.usedPercent, s.now);
}

async function refreshProcesses(s: State): Promise<void> {
  try {
    s.processes = (await api.ListProcesses()) ?? [];
  } catch {
    // keep the previous list
  }
}

function takeHealth(s: State, h: PromiseSettledResult<HealthReport>): void {
  if (h.status === 'fulfilled') s.health = h.value;
  s.healthFailed = !s.health;
}

// The first look asks for everything at once and shows each answer as it
// comes: the figures first, then the driver card and the health card, each
// put in its place without redrawing the rest.
async function firstPoll(w: Wiring): Promise<void> {
  const { s } = w;
  s.healthFetchedAt = Date.now();
  const overview = api.GetOverview();
  api.StartDriverScan(false).then(
    (scan) => {
      s.scan = scan;
      fill(w, 'drivers', driverCard(s.scan));
    },
    () => {}, // tried again at the next poll
  );
  const health = api.GetHealth();
  const prefs = api.GetPrefs();
  void Promise.allSettled([health]).then(([h]) => {
    takeHealth(s, h);
    fill(w, 'health', healthSlot(s));
  });
  prefs.then(
    (p) => {
      s.prefs = p;
      if (s.health) fill(w, 'health', healthSlot(s));
    },
    () => {},
  );
  try {
    takeOverview(s, await overview);
  } catch (e) {
    if (!w.disposed) render(w.body, html`<p class="error">${errorText(e)}</p>`);
    return;
  }
  draw(w);
}

async function poll(w: Wiring): Promise<void> {
  const { s } = w;
  let result: OverviewResult;
  try {
    result = await api.GetOverview();
  } catch (e) {
    if (!w.disposed) render(w.body, html`<p class="error">${errorText(e)}</p>`);
    return;
  }
  if (w.disposed) return;
  takeOverview(s, result);
  try {
    s.scan = s.scan ? await api.DriverScanState() : await api.StartDriverScan(false);
  } catch {
    // keep the previous state; a failed first call is tried again next time
  }
  if (s.panel) await refreshProcesses(s);
  if (s.healthFetchedAt === 0 || Date.now() - s.healthFetchedAt > kHealthMs) {
    s.healthFetchedAt = Date.now();
    const [h, p] = await Promise.allSettled([api.GetHealth(), api.GetPrefs()]);
    takeHealth(s, h);
    if (p.status === 'fulfilled') s.prefs = p.value;
  }
  draw(w);
}

// Puts one card's new markup in the place of its old one; the whole body is
// drawn when the dashboard is not what is shown.
function fill(w: Wiring, slot: string, fragment: Fragment): void {
  const { s, body } = w;
  if (w.disposed || !s.overview || s.panel) return;
  const focused = document.activeElement;
  if (focused instanceof HTMLSelectElement && body.contains(focused)) return;
  const old = body.querySelector(`[data-slot="${slot}"]`);
  if (!old) return draw(w);
  const box = document.createElement('div');
  render(box, fragment);
  old.replaceWith(...Array.from(box.childNodes));
}

function draw(w: Wiring): void {
  const { s, body } = w;
  if (w.disposed || !s.overview) return;
  const focused = document.activeElement;
  if (focused instanceof HTMLSelectElement && body.contains(focused)) return;
  const sys = s.overview.system;
  w.host.textContent = `${sys.hostname} · ${sys.os}`;
  // Keep keyboard focus on the same card, row or button across a refresh.
  const key = focused instanceof HTMLElement && body.contains(focused) ? focused.dataset.key : undefined;
  render(body, bodyOf(s as Shown, Date.now()));
  if (key) body.querySelector<HTMLElement>(`[data-key="${CSS.escape(key)}"]`)?.focus({ preventScroll: true });
}

function openPanel(w: Wiring, which: Panel): void {
  w.s.panel = which;
  draw(w);
  void refreshProcesses(w.s).then(() => draw(w));
  if (w.secondLook !== undefined) clearTimeout(w.secondLook);
  w.secondLook = setTimeout(() => {
    w.secondLook = undefined;
    if (w.disposed || !w.s.panel) return;
    void refreshProcesses(w.s).then(() => draw(w));
  }, kSecondLookMs);
}

async function endTask(w: Wiring, pid: number): Promise<void> {
  const p = w.s.processes.find((x) => x.pid === pid);
  if (!p) return;
  if (!ask(`End ${p.name}? Unsaved work in it will be lost.`)) return;
  try {
    await api.KillProcess(p.pid, p.name);
  } catch (e) {
    showToast(errorText(e), 'err');
    return;
  }
  showToast(`Ended ${p.name}`);
  await refreshProcesses(w.s);
  draw(w);
}

async function setReminder(s: State, select: HTMLSelectElement): Promise<void> {
  const days = Number(select.value);
  try {
    await api.SetReminderDays(days);
    s.healthFetchedAt = 0;
    showToast(days === 0 ? 'Reminders are off' : 'Reminder saved');
  } catch (e) {
    showToast(errorText(e), 'err');
  }
  select.blur();
}

function onClick(w: Wiring, ev: Event): void {
  const target = (ev.target as Element).closest<HTMLElement>('[data-close],[data-open],[data-nav],[data-kill]');
  if (!target || !w.body.contains(target)) return;
  const d = target.dataset;
  if (d.close !== undefined) {
    w.s.panel = null;
    draw(w);
  } else if (d.open) {
    openPanel(w, d.open as Panel);
  } else if (d.nav) {
    navigate(d.nav, d.sort === 'cpu' || d.sort === 'mem' ? { sort: d.sort } : undefined);
  } else if (d.kill) {
    void endTask(w, Number(d.kill));
  }
}

// The cards and rows that act as buttons take Enter and Space as a button does.
function onKey(w: Wiring, ev: KeyboardEvent): void {
  if (ev.key !== 'Enter' && ev.key !== ' ') return;
  const target = ev.target as HTMLElement;
  if (target.getAttribute('role') !== 'button' || !w.body.contains(target)) return;
  ev.preventDefault();
  target.click();
}

export const build: ViewBuilder = (root) => {
  const s: State = {
    panel: null,
    overview: null,
    processes: [],
    scan: null,
    health: null,
    healthFailed: false,
    prefs: null,
    healthFetchedAt: 0,
    cpuHistory: [],
    memHistory: [],
    now: Date.now(),
  };
  render(root, kFrame);
  const w: Wiring = {
    s,
    host: root.querySelector<HTMLElement>('.ov-host')!,
    body: root.querySelector<HTMLElement>('.ov-body')!,
    disposed: false,
    secondLook: undefined,
  };

  w.body.addEventListener('click', (ev) => onClick(w, ev));
  w.body.addEventListener('keydown', (ev) => onKey(w, ev));
  w.body.addEventListener('change', (ev) => {
    if (ev.target instanceof HTMLSelectElement) void setReminder(s, ev.target);
  });

  void firstPoll(w);
  const timer = setInterval(() => void poll(w), kPollMs);
  return () => {
    w.disposed = true;
    clearInterval(timer);
    if (w.secondLook !== undefined) clearTimeout(w.secondLook);
  };
};
