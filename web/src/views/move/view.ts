// Big programs moved to another drive behind a link, moved back, and the
// leftover copies of moves that did not finish. One action at a time.
import { api, subscribe } from '../../api';
import { errorText, formatBytes } from '../../format';
import { Fragment, html, render } from '../../html';
import { Requests } from '../../requests';
import { driveOf, matchesFilter, sameDrive } from '../../rules';
import { showToast } from '../../toast';
import type { MoverInstall as Install, Leftover, MoveProgress, MoveResult } from '../../types/generated';
import { ask } from '../../ui';
import type { ViewBuilder } from '../../view';
import { disabledIf } from '../../widgets';
import { chooseDestination, stageText } from './rules';

// ---- state

interface Drive {
  mount: string;
  free: number;
  total: number;
}

interface State {
  drives: Drive[];
  installs: Install[] | null;
  leftovers: Leftover[];
  destination: string;
  // A move, move back or delete runs; every other action rests.
  running: boolean;
}

// The drive a moved program now lives on, or '' for one not moved.
function movedDrive(i: Install, drives: readonly Drive[]): string {
  return i.movedTo ? driveOf(i.movedTo, drives.map((d) => d.mount)) : '';
}

function resultMessage(label: string, result: MoveResult | undefined): { text: string; level: 'ok' | 'err' } {
  const warning = result?.warning ?? '';
  let text = `${label}: freed ${formatBytes(result?.bytes ?? 0)}`;
  if (warning) text += `. ${warning}`;
  return { text, level: warning ? 'err' : 'ok' };
}

// ---- renderers

function destinationOptions(s: State): Fragment {
  return html`${s.drives.map(
    (d) => html`<option value="${d.mount}"${d.mount === s.destination ? html` selected` : ''}>${d.mount} · ${formatBytes(d.free)} free</option>`,
  )}`;
}

function progressPanel(p: MoveProgress): Fragment {
  return html`<div class="panel mv-running">
    <div class="mv-progress-top"><b>${p.name}</b><span>${stageText(p.stage, p.percent)}</span></div>
    <div class="bar" aria-hidden="true"><i data-w="${Math.min(100, Math.max(0, p.percent || 0)).toFixed(1)}"></i></div>
  </div>`;
}

const oneDrive = html`<div class="panel"><p>Only one drive with a drive letter was found. Connect a second drive, or give an existing partition a letter in Disk Management, to move programs.</p></div>`;

function leftoverPanel(s: State): Fragment {
  if (s.leftovers.length === 0) return html``;
  const total = s.leftovers.reduce((sum, l) => sum + (l.size || 0), 0);
  return html`<section class="panel mv-left" aria-label="Leftover copies">
    <div class="notice warn"><b>Leftover copies (${formatBytes(total)})</b><br>These folders were left on another drive by a move that didn't finish or was undone. No installed program uses them, so they are safe to delete. Deleting one before retrying the move avoids having the program in two places.</div>
    <table class="table mv-left-table">
      <thead><tr><th scope="col">Folder</th><th scope="col">Size</th><th scope="col"><span class="sr-only">Action</span></th></tr></thead>
      <tbody>${s.leftovers.map(
        (l, i) => html`<tr>
          <td class="path" title="${l.path}">${l.path}</td>
          <td class="dk-nowrap">${formatBytes(l.size)}</td>
          <td class="dk-act"><button type="button" class="btn small" data-delete="${i}" aria-label="Delete ${l.path}"${disabledIf(s.running)}>Delete</button></td>
        </tr>`,
      )}</tbody>
    </table>
  </section>`;
}

function actionCell(s: State, i: Install, index: number, moved: string): Fragment {
  if (i.broken) {
    return html`<span class="muted small">Drive ${moved} is missing. Reconnect it to use or move back.</span>`;
  }
  if (i.movedTo) {
    return html`<button type="button" class="btn small" data-back="${index}"${disabledIf(s.running)}><span>Move<span class="sr-only"> ${i.name}</span> back</span></button>`;
  }
  if (i.movable) {
    if (!s.destination || sameDrive(i.drive, s.destination)) {
      return html`<span class="muted small">Already on this drive</span>`;
    }
    return html`<button type="button" class="btn small primary" data-move="${index}"${disabledIf(s.running)}><span>Move<span class="sr-only"> ${i.name}</span> to ${s.destination}</span></button>`;
  }
  return html`<span class="muted small">${i.reason}</span>`;
}

function installRow(s: State, i: Install, index: number): Fragment {
  const moved = movedDrive(i, s.drives);
  const tag = i.movedTo
    ? i.broken
      ? html` <span class="tag warn">target missing</span>`
      : html` <span class="tag">moved to ${moved}</span>`
    : '';
  return html`<tr>
    <td class="mv-name"><div><b>${i.name}</b>${tag}</div>
      <div class="small muted path" title="${i.path}">${i.publisher && html`${i.publisher} · `}${i.path}</div></td>
    <td class="muted mv-drive">${i.drive}</td>
    <td class="dk-nowrap">${formatBytes(i.size)}</td>
    <td class="dk-act">${actionCell(s, i, index, moved)}</td>
  </tr>`;
}

function installTable(s: State, installs: readonly Install[], filter: string): Fragment {
  const shown = installs.filter((i) => matchesFilter(i.name, i.publisher, filter));
  if (shown.length === 0) return html`<p class="muted">No large programs found.</p>`;
  // data-* indexes point into the whole list, not the filtered one.
  return html`<table class="table mv-table">
    <thead><tr><th scope="col">Program</th><th scope="col" class="mv-drive">Drive</th><th scope="col">Size</th><th scope="col"><span class="sr-only">Action</span></th></tr></thead>
    <tbody>${shown.map((i) => installRow(s, i, installs.indexOf(i)))}</tbody>
  </table>`;
}

const looking = html`<p class="muted"><span class="spinner" aria-hidden="true"></span> Looking for installed programs…</p>`;

// ---- wiring

// What the wiring shares: the state, the view's elements and its loads.
interface Wiring {
  s: State;
  disposed: boolean;
  loads: Requests;
  dest: HTMLSelectElement;
  filter: HTMLInputElement;
  adminNote: HTMLElement;
  leftoverArea: HTMLElement;
  progressArea: HTMLElement;
  body: HTMLElement;
}

const kFrame = html`<div class="view-head"><h1>Move apps</h1><button type="button" class="btn dk-end" data-rescan>Rescan</button></div>
      <p class="small muted intro">Move big programs and games to another drive to free up space. The original location becomes a link, so shortcuts and updates keep working. Close the program first. Moves can be undone with "Move back".</p>
      <div class="toolbar">
        <label class="muted" for="mv-dest">Move to</label>
        <select class="select" id="mv-dest" data-dest></select>
        <input type="search" class="dk-grow" placeholder="Filter by name or publisher" aria-label="Filter programs" data-filter>
        <span class="small muted mv-admin"></span>
      </div>
      <div class="mv-leftovers"></div>
      <div class="mv-progress"></div>
      <div class="mv-body"></div>`;

function draw(w: Wiring): void {
  const { s } = w;
  if (!s.installs) return;
  if (s.drives.length < 2) {
    render(w.leftoverArea, html``);
    render(w.body, oneDrive);
    return;
  }
  render(w.leftoverArea, leftoverPanel(s));
  render(w.body, installTable(s, s.installs, w.filter.value));
}

function fetchAll() {
  return Promise.all([api.GetOverview(), api.ScanInstalls(), api.ScanLeftovers()]);
}

async function reload(w: Wiring): Promise<void> {
  const { s } = w;
  const ticket = w.loads.start();
  render(w.body, looking);
  let answers: Awaited<ReturnType<typeof fetchAll>>;
  try {
    answers = await fetchAll();
  } catch (e) {
    if (w.disposed || !ticket.newest()) return;
    render(w.body, html`<p class="error">${errorText(e)}</p>`);
    return;
  }
  if (w.disposed || !ticket.newest()) return;
  const [overview, list, left] = answers;
  s.drives = (overview?.system?.disks ?? []).map((d) => ({ mount: d.mount, free: d.free, total: d.total }));
  s.installs = list ?? [];
  s.leftovers = left ?? [];
  s.destination = chooseDestination(s.drives, s.destination);
  render(w.dest, destinationOptions(s));
  w.dest.value = s.destination;
  draw(w);
}

async function run(w: Wiring, label: string, action: () => Promise<MoveResult>): Promise<void> {
  w.s.running = true;
  draw(w);
  render(w.progressArea, html``);
  try {
    const { text, level } = resultMessage(label, await action());
    showToast(text, level);
  } catch (e) {
    showToast(errorText(e), 'err');
  }
  w.s.running = false;
  render(w.progressArea, html``);
  if (!w.disposed) void reload(w);
}

async function deleteLeftover(w: Wiring, l: Leftover): Promise<void> {
  if (!ask(`Permanently delete ${l.path} (${formatBytes(l.size)})? This can't be undone.`)) return;
  w.s.running = true;
  draw(w);
  try {
    await api.DeleteLeftover(l.path);
    showToast(`Deleted ${l.path}`);
  } catch (e) {
    showToast(errorText(e), 'err');
  }
  w.s.running = false;
  if (!w.disposed) void reload(w);
}

function moveOut(w: Wiring, i: Install): void {
  const to = w.s.destination;
  const question =
    `Move ${i.name} (${formatBytes(i.size)}) to ${to}?\n` +
    'Make sure it is closed. Keep the destination drive connected while you use it. This can take several minutes, and you can move it back later.';
  if (!ask(question)) return;
  void run(w, `Moved ${i.name}`, () => api.MoveInstall(i.path, to));
}

function moveBack(w: Wiring, i: Install): void {
  if (!ask(`Move ${i.name} back to ${i.drive}? Make sure it is closed.`)) return;
  void run(w, `Moved back ${i.name}`, () => api.MoveInstallBack(i.path));
}

function onClick(w: Wiring, ev: Event): void {
  const { s } = w;
  const button = (ev.target as HTMLElement).closest<HTMLButtonElement>('button');
  if (!button || s.running) return;
  if (button.dataset.delete !== undefined) {
    const l = s.leftovers[Number(button.dataset.delete)];
    if (l) void deleteLeftover(w, l);
  } else if (button.dataset.move !== undefined) {
    const i = s.installs?.[Number(button.dataset.move)];
    if (i) moveOut(w, i);
  } else if (button.dataset.back !== undefined) {
    const i = s.installs?.[Number(button.dataset.back)];
    if (i) moveBack(w, i);
  }
}

async function showAdminNote(w: Wiring): Promise<void> {
  try {
    const admin = await api.IsAdmin();
    if (!w.disposed && admin === false) w.adminNote.textContent = 'Programs in Program Files need the app to run as administrator.';
  } catch {
    // the note stays empty
  }
}

export const build: ViewBuilder = (root) => {
  const s: State = { drives: [], installs: null, leftovers: [], destination: '', running: false };
  const loads = new Requests();
  render(root, kFrame);
  const w: Wiring = {
    s,
    disposed: false,
    loads,
    dest: root.querySelector<HTMLSelectElement>('[data-dest]')!,
    filter: root.querySelector<HTMLInputElement>('[data-filter]')!,
    adminNote: root.querySelector<HTMLElement>('.mv-admin')!,
    leftoverArea: root.querySelector<HTMLElement>('.mv-leftovers')!,
    progressArea: root.querySelector<HTMLElement>('.mv-progress')!,
    body: root.querySelector<HTMLElement>('.mv-body')!,
  };

  const unsubscribe = subscribe('move:progress', (p: MoveProgress) => {
    if (!w.disposed && p) render(w.progressArea, progressPanel(p));
  });
  root.querySelector<HTMLButtonElement>('[data-rescan]')!.addEventListener('click', () => {
    if (!s.running) void reload(w);
  });
  w.dest.addEventListener('change', () => {
    s.destination = w.dest.value;
    draw(w);
  });
  w.filter.addEventListener('input', () => draw(w));
  root.addEventListener('click', (ev) => onClick(w, ev));

  void showAdminNote(w);
  void reload(w);

  return () => {
    w.disposed = true;
    unsubscribe();
  };
};
