// Measures the cleanup targets and deletes the ones the user ticks.
import { api } from '../../api';
import { errorText, formatBytes, groupDigits } from '../../format';
import { Fragment, html, render } from '../../html';
import { Requests } from '../../requests';
import { showToast } from '../../toast';
import type { CleanResult, TargetReport } from '../../types/generated';
import { ask, otherAccountNotice, withBusy } from '../../ui';
import type { ViewBuilder } from '../../view';
import { buttonContent, disabledIf } from '../../widgets';
import { openReview } from './review';

const kRecycleBin = 'recycle-bin';
const kCleaning = 'Cleaning…';

// ---- state

interface State {
  targets: TargetReport[];
  // Insertion order is the order ids go to the back end.
  selected: Set<string>;
  // A clean runs; every drawing of the action bar shows it busy.
  cleaning: boolean;
}

// What a clean did, in one line: the freed size, then the files left in use
// and the targets that failed when there are any.
function summary(results: readonly CleanResult[]): { text: string; failed: boolean } {
  let freed = 0;
  let skipped = 0;
  let failed = 0;
  for (const r of results) {
    freed += r.freedBytes || 0;
    skipped += r.skipped || 0;
    if (r.error) failed++;
  }
  let text = `Freed ${formatBytes(freed)}`;
  if (skipped !== 0) text += ` · ${skipped} files in use were skipped`;
  if (failed > 0) text += ` · ${failed} failed`;
  return { text, failed: failed > 0 };
}

// Worth cleaning without asking: available, not empty, never the Recycle Bin.
function preselected(targets: readonly TargetReport[]): string[] {
  return targets.filter((t) => t.available && t.bytes > 0 && t.id !== kRecycleBin).map((t) => t.id);
}

function selectedBytes(s: State): number {
  let sum = 0;
  for (const t of s.targets) if (s.selected.has(t.id)) sum += t.bytes || 0;
  return sum;
}

// ---- renderers

function reviewable(t: TargetReport): boolean {
  return t.available && t.files + (t.keptFiles ?? 0) > 0;
}

function targetRow(t: TargetReport, selected: boolean): Fragment {
  const on = t.available && selected;
  const kept = t.available && t.keptFiles ? html`<span class="muted small">${groupDigits(t.keptFiles)} kept</span>` : '';
  return html`<div class="cl-row${t.available ? '' : ' off'}">
    <label class="cl-pick">
      <input type="checkbox" data-id="${t.id}"${on ? html` checked` : ''}${disabledIf(!t.available)}>
      <span class="cl-main">
        <span class="cl-name"><b>${t.name}</b>${t.requiresAdmin ? html` <span class="tag">admin</span>` : ''}</span>
        <span class="cl-desc muted">${t.description}</span>
        ${t.error ? html`<span class="cl-err small ${t.available ? 'error' : 'muted'}">${t.error}</span>` : ''}
      </span>
      <span class="cl-size">
        <b>${t.available ? formatBytes(t.bytes) : '—'}</b>
        <span class="muted small">${t.available ? `${groupDigits(t.files)} items` : ''}</span>
        ${kept}
      </span>
    </label>
    ${reviewable(t) ? html`<button type="button" class="btn small cl-review" data-review="${t.id}"><span>Review files<span class="sr-only"> of ${t.name}</span></span></button>` : ''}
  </div>`;
}

// The keep list, each entry with its own way off the list.
function keptSection(entries: readonly string[] | null, error: string): Fragment {
  let content: Fragment;
  if (error) content = html`<p class="error">${error}</p>`;
  else if (entries === null) content = html`<p class="muted">Loading…</p>`;
  else if (entries.length === 0) content = html`<p class="muted">Nothing is kept. Use “Review files” to keep files that a cleanup would delete.</p>`;
  else
    content = html`<ul class="cl-kept-list">${entries.map(
      (e) => html`<li><span class="cl-entry" title="${e}">${e}</span><button type="button" class="btn small" data-unkeep="${e}"><span>Remove<span class="sr-only"> ${e} from the keep list</span></span></button></li>`,
    )}</ul>`;
  return html`<h2>Kept files</h2>
    <p class="muted small">A cleanup never deletes these files, the files in these folders, or the files whose names match.</p>
    ${content}`;
}

function targetList(s: State): Fragment {
  return html`<div class="panel cl-list">
      ${s.targets.length === 0 ? html`<p class="muted">Nothing to measure.</p>` : s.targets.map((t) => targetRow(t, s.selected.has(t.id)))}
    </div>
    <div class="cl-bar">
      <span>Selected: <b class="cl-total">${formatBytes(selectedBytes(s))}</b></span>
      <button type="button" class="btn primary" data-act="clean"${disabledIf(s.cleaning || s.selected.size === 0)}>${buttonContent(s.cleaning && kCleaning, 'Clean selected')}</button>
    </div>`;
}

const scanning = html`<p class="muted cl-scanning"><span class="spinner" aria-hidden="true"></span>Scanning…</p>`;

// ---- wiring

// What the wiring shares: the state, the view's elements and its requests.
interface Wiring {
  s: State;
  // Only the newest scan may draw, so a slow answer cannot replace a newer one.
  scans: Requests;
  keeps: Requests;
  body: HTMLElement;
  reviewHost: HTMLElement;
  keptHost: HTMLElement;
  closeReview: (() => void) | null;
}

const kFrame = html`<div class="view-head"><h1>Cleanup</h1><button type="button" class="btn head-action" data-act="scan">Scan again</button></div>
      <div class="account-notice"></div>
      <div class="cl-body"><p class="muted">Scanning…</p></div>
      <div class="cl-review-host"></div>
      <section class="panel cl-kept" aria-label="Kept files"></section>`;

async function showKept(w: Wiring): Promise<void> {
  const ticket = w.keeps.start();
  try {
    const entries = (await api.GetCleanupKeep()) ?? [];
    if (ticket.newest()) render(w.keptHost, keptSection(entries, ''));
  } catch (e) {
    if (ticket.newest()) render(w.keptHost, keptSection([], errorText(e)));
  }
}

// A change of the keep list changes what the scan counts.
function keepChanged(w: Wiring): void {
  void showKept(w);
  void scan(w);
}

function review(w: Wiring, id: string): void {
  const t = w.s.targets.find((x) => x.id === id);
  if (!t) return;
  w.closeReview?.();
  w.closeReview = openReview(w.reviewHost, { id: t.id, name: t.name, inBin: t.id === kRecycleBin }, () => keepChanged(w));
  w.reviewHost.scrollIntoView({ block: 'nearest' });
}

async function unkeep(w: Wiring, button: HTMLButtonElement, entry: string): Promise<void> {
  try {
    await withBusy(button, 'Removing…', () => api.RemoveCleanupKeep(entry));
  } catch (e) {
    showToast(errorText(e), 'err');
    return;
  }
  keepChanged(w);
}

// The total and the button change in place, so ticking never redraws the rows.
function updateBar(w: Wiring): void {
  const { s, body } = w;
  const total = body.querySelector<HTMLElement>('.cl-total');
  const button = body.querySelector<HTMLButtonElement>('[data-act="clean"]');
  if (total) total.textContent = formatBytes(selectedBytes(s));
  if (!button) return;
  button.disabled = s.cleaning || s.selected.size === 0;
  render(button, buttonContent(s.cleaning && kCleaning, 'Clean selected'));
}

async function scan(w: Wiring): Promise<void> {
  const { s, body } = w;
  const ticket = w.scans.start();
  render(body, scanning);
  let found: TargetReport[];
  try {
    found = (await api.ScanCleanup()) ?? [];
  } catch (e) {
    if (ticket.newest()) render(body, html`<p class="error">${errorText(e)}</p>`);
    return;
  }
  if (!ticket.newest()) return;
  s.targets = found;
  s.selected = new Set(preselected(found));
  render(body, targetList(s));
}

async function clean(w: Wiring): Promise<void> {
  const { s } = w;
  const ids = [...s.selected];
  if (ids.length === 0) return;
  if (ids.includes(kRecycleBin) && !ask("Empty the Recycle Bin? Those files can't be recovered.")) return;
  let results: CleanResult[];
  s.cleaning = true;
  updateBar(w);
  try {
    results = (await api.RunCleanup(ids)) ?? [];
  } catch (e) {
    showToast(errorText(e), 'err');
    return;
  } finally {
    s.cleaning = false;
    updateBar(w);
  }
  const { text, failed } = summary(results);
  showToast(text, failed ? 'err' : 'ok');
  await scan(w);
}

function onTick(w: Wiring, ev: Event): void {
  const box = ev.target;
  if (!(box instanceof HTMLInputElement) || !box.dataset.id) return;
  if (box.checked) w.s.selected.add(box.dataset.id);
  else w.s.selected.delete(box.dataset.id);
  updateBar(w);
}

function onClick(w: Wiring, ev: Event): void {
  const target = (ev.target as Element).closest<HTMLButtonElement>('button[data-act]');
  if (!target) return;
  if (target.dataset.act === 'scan') void scan(w);
  else if (target.dataset.act === 'clean' && !w.s.cleaning) void clean(w);
}

export const build: ViewBuilder = (root) => {
  const s: State = { targets: [], selected: new Set(), cleaning: false };
  render(root, kFrame);
  const notice = root.querySelector<HTMLElement>('.account-notice')!;
  const w: Wiring = {
    s,
    scans: new Requests(),
    keeps: new Requests(),
    body: root.querySelector<HTMLElement>('.cl-body')!,
    reviewHost: root.querySelector<HTMLElement>('.cl-review-host')!,
    keptHost: root.querySelector<HTMLElement>('.cl-kept')!,
    closeReview: null,
  };

  w.body.addEventListener('change', (ev) => onTick(w, ev));
  root.addEventListener('click', (ev) => onClick(w, ev));
  w.body.addEventListener('click', (ev) => {
    const button = (ev.target as Element).closest<HTMLButtonElement>('button[data-review]');
    if (button?.dataset.review) review(w, button.dataset.review);
  });
  w.keptHost.addEventListener('click', (ev) => {
    const button = (ev.target as Element).closest<HTMLButtonElement>('button[data-unkeep]');
    if (button?.dataset.unkeep !== undefined && !button.disabled) void unkeep(w, button, button.dataset.unkeep);
  });

  void otherAccountNotice().then((n) => render(notice, n));
  render(w.keptHost, keptSection(null, ''));
  void scan(w);
  void showKept(w);
  return () => w.closeReview?.();
};
