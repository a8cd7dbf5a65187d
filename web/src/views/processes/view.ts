// The running processes, refreshed every 5 s unless paused or under the
// pointer, sortable, filterable, with "End task".
import { api } from '../../api';
import { errorText, formatBytes } from '../../format';
import { Fragment, html, render } from '../../html';
import { Requests } from '../../requests';
import { showToast } from '../../toast';
import type { Process } from '../../types/generated';
import { ask } from '../../ui';
import { remember, type Sample, sparkline } from '../../sparkline';
import type { ViewBuilder } from '../../view';
import { relatedLine } from '../../widgets';

type SortKey = 'cpu' | 'mem' | 'name';
type Level = '' | 'warn' | 'crit';

const kRefreshMs = 5000;
const kCpuHigh = 10;
const kCpuVeryHigh = 25;
const kMemHigh = 500 * 1024 * 1024;
const kMemVeryHigh = 1024 * 1024 * 1024;

function cpuLevel(percent: number): Level {
  return percent >= kCpuVeryHigh ? 'crit' : percent >= kCpuHigh ? 'warn' : '';
}

function memLevel(bytes: number): Level {
  return bytes >= kMemVeryHigh ? 'crit' : bytes >= kMemHigh ? 'warn' : '';
}

function higher(a: Level, b: Level): Level {
  if (a === 'crit' || b === 'crit') return 'crit';
  return a || b;
}

// Processes whose name, program or vendor contain the filter, in the chosen
// order; ties keep the order the back end sent.
function visible(list: readonly Process[], filter: string, sort: SortKey): Process[] {
  const f = filter.trim().toLowerCase();
  const passing = f === '' ? [...list] : list.filter((p) => `${p.name} ${p.relatedTo ?? ''} ${p.vendor ?? ''}`.toLowerCase().includes(f));
  if (sort === 'cpu') passing.sort((a, b) => b.cpuPercent - a.cpuPercent);
  else if (sort === 'mem') passing.sort((a, b) => b.memoryRss - a.memoryRss);
  else passing.sort((a, b) => a.name.localeCompare(b.name));
  return passing;
}

const kHeaders: ReadonlyArray<[SortKey, string]> = [
  ['name', 'Name'],
  ['cpu', 'CPU'],
  ['mem', 'Memory'],
];

// ---- state

interface State {
  list: Process[] | null;
  sort: SortKey;
  paused: boolean;
  // The pointer rests on the table: no refresh under it.
  hovering: boolean;
}

// ---- renderers

function sortHeader(key: SortKey, label: string, sort: SortKey): Fragment {
  const current = key === sort;
  const direction = key === 'name' ? 'ascending' : 'descending';
  return html`<th scope="col"${current ? html` aria-sort="${direction}"` : ''}><button type="button" class="sort${current ? ' current' : ''}" data-sort="${key}">${label}${current ? ' ▾' : ''}</button></th>`;
}

function headerCells(sort: SortKey): Fragment {
  const [name, cpu, mem] = kHeaders.map(([key, label]) => sortHeader(key, label, sort));
  return html`${name}<th scope="col">PID</th>${cpu}${mem}<th scope="col"><span class="sr-only">Action</span></th>`;
}

function processRow(p: Process, trend: readonly Sample[], now: number): Fragment {
  const cpu = cpuLevel(p.cpuPercent);
  const mem = memLevel(p.memoryRss);
  const level = higher(cpu, mem);
  return html`<tr${level ? html` class="row-${level}"` : ''} data-pid="${p.pid}">
    <td class="proc" title="${p.path}"><div class="pname">${p.name}</div>${relatedLine(p)}</td>
    <td class="muted">${p.pid}</td>
    <td${cpu ? html` class="lvl-${cpu}"` : ''}><div class="proc-cpu">${p.cpuPercent.toFixed(1)}%${trendLine(trend, now, p.name)}</div></td>
    <td${mem ? html` class="lvl-${mem}"` : ''}>${formatBytes(p.memoryRss)}</td>
    <td class="act">${p.protected
      ? html`<span class="muted">system</span>`
      : html`<button type="button" class="btn ghost small" data-kill="${p.pid}" aria-label="End task ${p.name}">End task</button>`}</td>
  </tr>`;
}

// A process's CPU over the last minutes, once there are two samples of it.
function trendLine(trend: readonly Sample[], now: number, name: string): Fragment {
  if (trend.length < 2) return html``;
  return html`<span class="proc-trend">${sparkline(trend, now, `${name} CPU`, 80, 18)}</span>`;
}

// ---- wiring

// What the wiring shares: the state, the view's elements and the CPU trends.
interface Wiring {
  st: State;
  disposed: boolean;
  // Refreshes can overlap ("Refresh" during a slow listing); an older answer
  // arriving last must not replace a newer list.
  requests: Requests;
  // Each running process's CPU of the last minutes, by process id.
  trends: Map<number, Sample[]>;
  trendsAt: number;
  count: HTMLElement;
  filter: HTMLInputElement;
  pauseButton: HTMLButtonElement;
  state: HTMLElement;
  headRow: HTMLElement;
  body: HTMLElement;
}

const kFrame = html`<div class="view-head"><h1>Processes</h1><span class="muted proc-count"></span></div>
      <div class="toolbar proc-toolbar">
        <input type="search" class="proc-filter" placeholder="Filter by name" aria-label="Filter processes by name, program or vendor">
        <button type="button" class="btn ghost small" data-act="pause">Pause</button>
        <button type="button" class="btn ghost small" data-act="refresh">Refresh</button>
        <span class="proc-state warn-text" role="status"></span>
        <span class="proc-legend small muted"><span class="dot honey" aria-hidden="true"></span>High<span class="dot crit" aria-hidden="true"></span>Very high</span>
      </div>
      <p class="note proc-note">Updates every 5 seconds, paused while the pointer is over the table. High: CPU ≥ 10% or memory ≥ 500 MB. Very high: CPU ≥ 25% or memory ≥ 1 GB.</p>
      <div class="proc-frame table-scroll">
        <table class="table proc-table">
          <thead><tr></tr></thead>
          <tbody><tr><td colspan="5" class="muted">Loading…</td></tr></tbody>
        </table>
      </div>`;

function drawHeaders(w: Wiring): void {
  const focusedSort = document.activeElement instanceof HTMLElement ? document.activeElement.dataset.sort : undefined;
  render(w.headRow, headerCells(w.st.sort));
  if (focusedSort) w.headRow.querySelector<HTMLElement>(`[data-sort="${focusedSort}"]`)?.focus();
}

function draw(w: Wiring): void {
  const { st, body } = w;
  if (w.disposed || st.list === null) return;
  w.count.textContent = `${st.list.length} running`;
  const shown = visible(st.list, w.filter.value, st.sort);
  // A refresh must not throw keyboard focus off the button it rests on.
  const focused = document.activeElement instanceof HTMLElement && body.contains(document.activeElement) ? document.activeElement.dataset.kill : undefined;
  let rows: Fragment | Fragment[] = shown.map((p) => processRow(p, w.trends.get(p.pid) ?? [], w.trendsAt));
  if (shown.length === 0) {
    rows = html`<tr><td colspan="5" class="muted">${st.list.length === 0 ? 'No processes found.' : 'No process matches the filter.'}</td></tr>`;
  }
  render(body, html`${rows}`);
  if (focused) body.querySelector<HTMLElement>(`[data-kill="${CSS.escape(focused)}"]`)?.focus();
}

function showState(w: Wiring): void {
  const text = w.st.paused ? 'Paused' : w.st.hovering ? 'Paused while hovering' : '';
  w.state.textContent = text;
}

async function refresh(w: Wiring): Promise<void> {
  const ticket = w.requests.start();
  let fresh: Process[];
  try {
    fresh = (await api.ListProcesses()) ?? [];
  } catch (e) {
    if (!w.disposed) showToast(errorText(e), 'err');
    return;
  }
  if (w.disposed || !ticket.newerThanShown()) return;
  ticket.shown();
  w.st.list = fresh;
  w.trendsAt = Date.now();
  // Only the processes still running keep a history.
  const next = new Map<number, Sample[]>();
  for (const p of fresh) next.set(p.pid, remember(w.trends.get(p.pid) ?? [], p.cpuPercent, w.trendsAt));
  w.trends = next;
  draw(w);
}

async function endTask(w: Wiring, pid: number): Promise<void> {
  const p = w.st.list?.find((x) => x.pid === pid);
  if (!p) return;
  if (!ask(`End ${p.name}? Unsaved work in it will be lost.`)) return;
  try {
    await api.KillProcess(p.pid, p.name);
  } catch (e) {
    showToast(errorText(e), 'err');
    return;
  }
  showToast(`Ended ${p.name}`);
  if (!w.disposed) await refresh(w);
}

function onClick(w: Wiring, root: HTMLElement, ev: Event): void {
  const { st } = w;
  const target = (ev.target as Element).closest<HTMLElement>('[data-act],[data-sort],[data-kill]');
  if (!target || !root.contains(target)) return;
  const d = target.dataset;
  if (d.act === 'pause') {
    st.paused = !st.paused;
    w.pauseButton.textContent = st.paused ? 'Resume' : 'Pause';
    showState(w);
    if (!st.paused) void refresh(w);
  } else if (d.act === 'refresh') {
    void refresh(w);
  } else if (d.sort) {
    if (d.sort === st.sort) return;
    st.sort = d.sort as SortKey;
    drawHeaders(w);
    draw(w);
  } else if (d.kill) {
    void endTask(w, Number(d.kill));
  }
}

export const build: ViewBuilder = (root, options) => {
  const asked = options?.sort as string | undefined;
  const st: State = { list: null, sort: asked === 'mem' || asked === 'name' ? asked : 'cpu', paused: false, hovering: false };
  render(root, kFrame);
  const w: Wiring = {
    st,
    disposed: false,
    requests: new Requests(),
    trends: new Map(),
    trendsAt: Date.now(),
    count: root.querySelector<HTMLElement>('.proc-count')!,
    filter: root.querySelector<HTMLInputElement>('.proc-filter')!,
    pauseButton: root.querySelector<HTMLButtonElement>('[data-act="pause"]')!,
    state: root.querySelector<HTMLElement>('.proc-state')!,
    headRow: root.querySelector<HTMLElement>('thead tr')!,
    body: root.querySelector<HTMLElement>('tbody')!,
  };
  const frame = root.querySelector<HTMLElement>('.proc-frame')!;

  root.addEventListener('click', (ev) => onClick(w, root, ev));
  w.filter.addEventListener('input', () => draw(w));
  frame.addEventListener('mouseenter', () => {
    st.hovering = true;
    showState(w);
  });
  frame.addEventListener('mouseleave', () => {
    st.hovering = false;
    showState(w);
  });

  drawHeaders(w);
  void refresh(w);
  const timer = setInterval(() => {
    if (!st.paused && !st.hovering) void refresh(w);
  }, kRefreshMs);
  return () => {
    w.disposed = true;
    clearInterval(timer);
  };
};
