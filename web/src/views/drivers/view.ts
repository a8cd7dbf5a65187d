// Driver updates from Windows Update, installed with a restore point first, and
// the installed drivers grouped by what the hardware does.
import { api, subscribe } from '../../api';
import { errorText } from '../../format';
import { Fragment, html, join, render } from '../../html';
import { showToast } from '../../toast';
import type { Driver, DriverScanState, DriverUpdate, InstallResult } from '../../types/generated';
import { ask } from '../../ui';
import type { ViewBuilder } from '../../view';
import { buttonContent, disabledIf, scrollTable } from '../../widgets';
import { groupDrivers, installSummary, scanSignature, stepOf, timeAgo, type DriverEntry, type GroupShown } from './rules';

const kRefreshMs = 2000;
const kInstalling = 'Downloading and installing…';

// ---- state

interface State {
  drivers: Driver[] | null;
  updates: DriverUpdate[];
  // Insertion order is the order ids go to the back end.
  selected: Set<string>;
  // Ticked by the view once; a user's untick of these is kept.
  autoTicked: Set<string>;
  signature: string;
  // A failed refresh replaced the list; the next answer draws again even when
  // nothing changed.
  stale: boolean;
  installing: boolean;
  // The state last drawn, to draw again when an installation ends.
  shown: DriverScanState | null;
}

// Takes a scan state in: the updates offered, the selection pruned to them,
// and, once a search has ended, every offered update ticked that the view
// never ticked before and that has no licence terms. False when nothing
// changed since the last state drawn.
function takeState(s: State, state: DriverScanState): boolean {
  const next = scanSignature(state);
  if (next === s.signature && !s.stale) return false;
  s.signature = next;
  s.stale = false;
  s.updates = state.updates ?? [];
  const ids = new Set(s.updates.map((u) => u.id));
  for (const id of [...s.selected]) if (!ids.has(id)) s.selected.delete(id);
  if (!state.checking) {
    for (const u of s.updates) {
      if (u.needsEula || s.autoTicked.has(u.id)) continue;
      s.selected.add(u.id);
      s.autoTicked.add(u.id);
    }
  }
  s.shown = state;
  return true;
}

function statusText(state: DriverScanState): string {
  if (state.checking) return 'Checking Windows Update…';
  if (state.checkedAt !== 0) return `Last checked ${timeAgo(state.checkedAt)}`;
  return 'Not checked yet';
}

// ---- renderers

function entryRow({ driver: d, count: n, unsigned }: DriverEntry): Fragment {
  return html`<tr>
    <td class="dr-device">
      <div class="dr-name"><span>${d.device}</span>${n > 1 ? html`<span class="tag">×${n}</span>` : ''}${unsigned ? html`<span class="tag warn">unsigned</span>` : ''}</div>
      <div class="small muted">${d.class}</div>
    </td>
    <td class="muted">${d.provider}</td>
    <td class="small dr-version" title="${d.version}">${d.version}</td>
    <td class="muted">${d.date}</td>
  </tr>`;
}

function groupSection({ group, entries }: GroupShown, open: boolean): Fragment {
  return html`<details class="panel dr-group"${open ? html` open` : ''}>
    <summary><b>${group.name}</b><span class="small muted">${entries.length} · ${group.description}</span></summary>
    ${scrollTable(html`<table class="table dr-table">
      <thead><tr><th scope="col">Device</th><th scope="col">Provider</th><th scope="col">Version</th><th scope="col">Date</th></tr></thead>
      <tbody>${entries.map(entryRow)}</tbody>
    </table>`, 'bare dr-scroll')}
  </details>`;
}

function groupList(groups: readonly GroupShown[], open: boolean): Fragment {
  if (groups.length === 0) return html`<p class="muted">No matching drivers.</p>`;
  return html`${groups.map((g) => groupSection(g, open))}`;
}

function updateRow(u: DriverUpdate, selected: boolean): Fragment {
  const details = join([u.manufacturer, u.class, u.date], ' · ');
  return html`<label class="dr-row${u.needsEula ? ' off' : ''}">
    <input type="checkbox" data-id="${u.id}"${selected ? html` checked` : ''}${disabledIf(u.needsEula)}>
    <span class="dr-main">
      <b>${u.title}</b>
      ${details.markup !== '' ? html`<span class="small muted">${details}</span>` : ''}
      ${u.needsEula ? html`<span class="small muted">Has licence terms to accept: install it from Windows Update.</span>` : ''}
    </span>
  </label>`;
}

function updatesPanel(s: State, state: DriverScanState): Fragment {
  if (state.checking && state.checkedAt === 0) {
    return html`<div class="panel dr-asking"><span class="spinner" aria-hidden="true"></span>Asking Windows Update. This can take a minute or two…</div>`;
  }
  if (state.error && state.checkedAt === 0) return html`<div class="panel"><p class="error">${state.error}</p></div>`;
  if (s.updates.length === 0) return html`<div class="panel"><p class="dr-ok">Your drivers are up to date with Windows Update.</p></div>`;
  const n = s.updates.length;
  return html`<div class="panel dr-list">
    ${s.updates.map((u) => updateRow(u, s.selected.has(u.id)))}
    <div class="dr-bar">
      <span>${n === 1 ? `${n} update available` : `${n} updates available`}</span>
      <button type="button" class="btn primary" data-act="install"${disabledIf(s.installing || s.selected.size === 0)}>${buttonContent(s.installing && kInstalling, 'Install selected')}</button>
    </div>
  </div>`;
}

function progressPanel(stage: string, n: number): Fragment {
  const { step, text } = stepOf(stage);
  return html`<div class="panel dr-running">
    <div class="dr-progress-top"><b>${n === 1 ? `${n} driver update` : `${n} driver updates`}</b><span class="muted">Step ${step} of 3: ${text}</span></div>
    <div class="bar dr-steps" aria-hidden="true"><i data-w="${((step * 100) / 3).toFixed(1)}"></i></div>
    <p class="small muted">Keep the app open. This can take several minutes.</p>
  </div>`;
}

function installQuestion(n: number, metered: boolean): string {
  return (
    (metered ? 'This connection is metered, so the download may use part of your data allowance.\n' : '') +
    `Install ${n} driver update(s)? Devices may briefly disconnect while they install. A System Restore point is made first if Windows allows it, and this can take several minutes.`
  );
}

// ---- wiring

// What the wiring shares: the state and the view's elements.
interface Wiring {
  s: State;
  disposed: boolean;
  status: HTMLElement;
  checkButton: HTMLButtonElement;
  progressArea: HTMLElement;
  updatesArea: HTMLElement;
  count: HTMLElement;
  filter: HTMLInputElement;
  groupsArea: HTMLElement;
}

const kFrame = html`<div class="view-head"><h1>Drivers</h1><span class="small muted dr-status" aria-live="polite"></span><button type="button" class="btn primary head-action" data-act="check">Check now</button></div>
      <p class="small muted intro">Updates come from Windows Update, so they're signed by Microsoft and matched to your hardware. Checked automatically when you open the app.</p>
      <div class="dr-progress" aria-live="polite"></div>
      <div class="dr-updates"></div>
      <div class="section-head dr-installed-head"><h2>Installed</h2><span class="small muted dr-count"></span></div>
      <div class="toolbar dr-toolbar"><input type="search" class="dr-filter" placeholder="Filter by device, class or provider" aria-label="Filter drivers"></div>
      <p class="small muted dr-note">Grouped by what the hardware does. Identical entries are merged (×N), e.g. several USB hubs sharing one driver.</p>
      <div class="dr-groups"><p class="muted">Loading…</p></div>`;

function renderGroups(w: Wiring): void {
  const { s } = w;
  if (s.drivers === null) return;
  const text = w.filter.value.trim().toLowerCase();
  const groups = groupDrivers(s.drivers, text);
  const unique = groups.reduce((sum, g) => sum + g.entries.length, 0);
  w.count.textContent = `(${s.drivers.length} drivers, ${unique} unique)`;
  render(w.groupsArea, groupList(groups, text !== ''));
}

async function loadDrivers(w: Wiring): Promise<void> {
  let list: Driver[];
  try {
    list = (await api.ListDrivers()) ?? [];
  } catch (e) {
    if (!w.disposed) render(w.groupsArea, html`<p class="error">${errorText(e)}</p>`);
    return;
  }
  if (w.disposed) return;
  w.s.drivers = list;
  renderGroups(w);
}

// The install button changes in place, so ticking never redraws the rows.
function updateButton(w: Wiring): void {
  const button = w.updatesArea.querySelector<HTMLButtonElement>('[data-act="install"]');
  if (button) button.disabled = w.s.installing || w.s.selected.size === 0;
}

function renderUpdates(w: Wiring, state: DriverScanState): void {
  const { updatesArea } = w;
  // A redraw must not drop keyboard focus from the row the user is on.
  const focused = document.activeElement instanceof HTMLElement && updatesArea.contains(document.activeElement)
    ? document.activeElement.dataset.id ?? document.activeElement.dataset.act
    : undefined;
  w.status.textContent = statusText(state);
  w.checkButton.disabled = state.checking;
  render(updatesArea, updatesPanel(w.s, state));
  if (focused) {
    const again = Array.from(updatesArea.querySelectorAll<HTMLElement>('[data-id], [data-act]')).find(
      (el) => (el.dataset.id ?? el.dataset.act) === focused,
    );
    again?.focus();
  }
}

async function refresh(w: Wiring, force: boolean): Promise<void> {
  const { s } = w;
  let state: DriverScanState;
  try {
    state = force || s.signature === '' ? await api.StartDriverScan(force) : await api.DriverScanState();
  } catch (e) {
    if (w.disposed) return;
    s.stale = true;
    render(w.updatesArea, html`<div class="panel"><p class="error">${errorText(e)}</p></div>`);
    return;
  }
  if (w.disposed || !state) return;
  if (takeState(s, state)) renderUpdates(w, state);
}

async function install(w: Wiring): Promise<void> {
  const { s, progressArea } = w;
  const ids = [...s.selected];
  if (ids.length === 0) return;
  s.installing = true;
  let result: InstallResult;
  try {
    let metered = false;
    try {
      metered = (await api.NetworkMetered()) === true;
    } catch {
      metered = false;
    }
    if (w.disposed) return;
    if (!ask(installQuestion(ids.length, metered))) return;
    render(progressArea, progressPanel('restore', ids.length));
    if (s.shown) renderUpdates(w, s.shown);
    try {
      result = await api.InstallDriverUpdates(ids);
    } catch (e) {
      if (!w.disposed) render(progressArea, html``);
      showToast(errorText(e), 'err');
      return;
    }
  } finally {
    s.installing = false;
    if (!w.disposed && s.shown) renderUpdates(w, s.shown);
  }
  // The outcome is told even when the view was left meanwhile.
  const { text, level } = installSummary(result);
  showToast(text, level);
  if (w.disposed) return;
  render(progressArea, html``);
  s.selected.clear();
  updateButton(w);
  s.signature = '';
  void refresh(w, false);
  void loadDrivers(w);
}

function onTick(w: Wiring, ev: Event): void {
  const box = ev.target;
  if (!(box instanceof HTMLInputElement) || !box.dataset.id) return;
  if (box.checked) w.s.selected.add(box.dataset.id);
  else w.s.selected.delete(box.dataset.id);
  updateButton(w);
}

function onClick(w: Wiring, ev: Event): void {
  const target = (ev.target as Element).closest<HTMLButtonElement>('button[data-act]');
  if (!target) return;
  if (target.dataset.act === 'check') void refresh(w, true);
  else if (target.dataset.act === 'install' && !w.s.installing) void install(w);
}

export const build: ViewBuilder = (root) => {
  const s: State = {
    drivers: null, updates: [], selected: new Set(), autoTicked: new Set(), signature: '', stale: false, installing: false, shown: null,
  };
  render(root, kFrame);
  const w: Wiring = {
    s,
    disposed: false,
    status: root.querySelector<HTMLElement>('.dr-status')!,
    checkButton: root.querySelector<HTMLButtonElement>('[data-act="check"]')!,
    progressArea: root.querySelector<HTMLElement>('.dr-progress')!,
    updatesArea: root.querySelector<HTMLElement>('.dr-updates')!,
    count: root.querySelector<HTMLElement>('.dr-count')!,
    filter: root.querySelector<HTMLInputElement>('.dr-filter')!,
    groupsArea: root.querySelector<HTMLElement>('.dr-groups')!,
  };

  const unsubscribe = subscribe('drivers:progress', (p) => {
    if (!w.disposed && p) render(w.progressArea, progressPanel(p.stage, p.count));
  });
  w.updatesArea.addEventListener('change', (ev) => onTick(w, ev));
  root.addEventListener('click', (ev) => onClick(w, ev));
  w.filter.addEventListener('input', () => renderGroups(w));

  void loadDrivers(w);
  void refresh(w, false);
  const timer = window.setInterval(() => void refresh(w, false), kRefreshMs);

  return () => {
    w.disposed = true;
    window.clearInterval(timer);
    unsubscribe();
  };
};
