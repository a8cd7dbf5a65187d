// The files a clean of one target would delete, a page at a time: filtered by
// name, kept for good one by one, shown in their folder, or saved as CSV.
import { api } from '../../api';
import { errorText, formatAge, formatBytes, groupDigits } from '../../format';
import { Fragment, html, render } from '../../html';
import { Requests } from '../../requests';
import { showToast } from '../../toast';
import type { CleanupPreview, PreviewFile } from '../../types/generated';
import { withBusy } from '../../ui';
import { buttonContent, disabledIf, scrollTable } from '../../widgets';

const kPage = 200;
const kSavePage = 5000; // the most the back end gives at once

export interface ReviewTarget {
  id: string;
  name: string;
  // The Recycle Bin is emptied whole, and its items no longer lie where they
  // came from: its list has no keep switches and no way to their folder.
  inBin: boolean;
}

// ---- state

interface State {
  target: ReviewTarget;
  filter: string;
  files: PreviewFile[];
  totalFiles: number;
  totalBytes: number;
  keptFiles: number;
  // The keep list's entries: a file kept by its own path can be let go here;
  // one kept by a folder or a pattern says so instead.
  entries: Set<string>;
  loading: boolean;
  error: string;
  saving: boolean;
  // Paths whose keep switch is being saved.
  switching: Set<string>;
}

// One CSV field: quoted when it holds a comma, a quote or a line break.
function csvField(v: string | number): string {
  const s = String(v);
  return /[",\r\n]/.test(s) ? `"${s.replace(/"/g, '""')}"` : s;
}

export function toCsv(files: readonly PreviewFile[]): string {
  const lines = ['path,bytes,modified', ...files.map((f) => [f.path, f.bytes, f.modified].map(csvField).join(','))];
  return lines.join('\r\n') + '\r\n';
}

function baseName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

// ---- renderers

function keepSwitch(s: State, f: PreviewFile): Fragment {
  const own = s.entries.has(f.path);
  const byRule = f.kept && !own;
  const label = byRule ? `${baseName(f.path)} is kept by a folder or pattern on the keep list` : `Keep ${baseName(f.path)}`;
  return html`<label class="switch" title="${label}">
    <input type="checkbox" role="switch" data-keep="${f.path}" aria-label="${label}"${f.kept ? html` checked` : ''}${disabledIf(byRule || s.switching.has(f.path))}>
    <span class="track" aria-hidden="true"></span>
  </label>`;
}

function fileRow(s: State, f: PreviewFile, now: number): Fragment {
  const actions = s.target.inBin
    ? ''
    : html`<td class="cl-rv-keep">${keepSwitch(s, f)}</td>
    <td><button type="button" class="btn small" data-reveal="${f.path}">Show in folder</button></td>`;
  return html`<tr class="${f.kept ? 'kept' : ''}">
    <td class="num">${formatBytes(f.bytes)}</td>
    <td class="cl-rv-age">${formatAge(f.modified, now)}</td>
    <td class="cl-rv-path" title="${f.path}">${f.path}</td>
    ${actions}
  </tr>`;
}

function summaryLine(s: State): Fragment {
  if (s.totalFiles === 0) return html`${s.filter ? 'No file matches the filter.' : 'Nothing here would be deleted.'}`;
  const kept = s.keptFiles > 0 ? ` · ${groupDigits(s.keptFiles)} kept` : '';
  return html`${groupDigits(s.totalFiles)} ${s.totalFiles === 1 ? 'file' : 'files'}, ${formatBytes(s.totalBytes)}${kept}`;
}

export function reviewBody(s: State, now: number): Fragment {
  if (s.error) return html`<p class="error" role="alert">${s.error}</p>`;
  const table = html`<table class="cl-rv-table">
    <caption class="sr-only">Files a clean of ${s.target.name} would delete, largest first</caption>
    <thead><tr><th scope="col" class="num">Size</th><th scope="col">${s.target.inBin ? 'Deleted' : 'Age'}</th><th scope="col">${s.target.inBin ? 'Original location' : 'Path'}</th>${s.target.inBin ? '' : html`<th scope="col">Keep</th><th scope="col"><span class="sr-only">Actions</span></th>`}</tr></thead>
    <tbody>${s.files.map((f) => fileRow(s, f, now))}</tbody>
  </table>`;
  const more = s.files.length < s.totalFiles;
  return html`<p class="muted cl-rv-summary" aria-live="polite">${summaryLine(s)}</p>
    ${s.files.length > 0 ? scrollTable(table, 'cl-rv-scroll') : ''}
    <div class="cl-rv-foot">
      ${more ? html`<button type="button" class="btn" data-act="more"${disabledIf(s.loading)}>${buttonContent(s.loading && 'Loading…', `Show more (${groupDigits(s.totalFiles - s.files.length)} left)`)}</button>` : ''}
      <button type="button" class="btn" data-act="save"${disabledIf(s.saving || s.totalFiles === 0)}>${buttonContent(s.saving && 'Saving…', 'Save list…')}</button>
    </div>`;
}

// ---- wiring

// What the wiring of an open panel shares: its state, its elements and its timer.
interface Wiring {
  s: State;
  host: HTMLElement;
  body: HTMLElement;
  onKeepChange: () => void;
  loads: Requests;
  closed: boolean;
  filterTimer: number;
}

function frame(target: ReviewTarget): Fragment {
  return html`<section class="panel cl-rv-panel" aria-labelledby="cl-rv-title">
      <div class="cl-rv-head">
        <h2 id="cl-rv-title" tabindex="-1">Review files: ${target.name}</h2>
        <button type="button" class="btn small" data-act="close">Close</button>
      </div>
      <label class="cl-rv-filter">Filter by name <input type="search" class="input" autocomplete="off" spellcheck="false"></label>
      <div class="cl-rv-body"><p class="muted">Listing files…</p></div>
    </section>`;
}

function draw(w: Wiring): void {
  if (!w.closed) render(w.body, reviewBody(w.s, Date.now()));
}

async function load(w: Wiring, more: boolean): Promise<void> {
  const { s } = w;
  const ticket = w.loads.start();
  s.loading = true;
  if (more) draw(w);
  let page: CleanupPreview;
  try {
    const [preview, entries] = await Promise.all([
      api.PreviewCleanup(s.target.id, { offset: more ? s.files.length : 0, limit: kPage, filter: s.filter }),
      more ? Promise.resolve([...s.entries]) : api.GetCleanupKeep(),
    ]);
    page = preview;
    if (!ticket.newest() || w.closed) return;
    s.entries = new Set(entries ?? []);
  } catch (e) {
    if (!ticket.newest() || w.closed) return;
    s.loading = false;
    if (more) showToast(errorText(e), 'err');
    else s.error = errorText(e);
    draw(w);
    return;
  }
  s.loading = false;
  s.error = '';
  s.files = more ? [...s.files, ...page.files] : page.files;
  s.totalFiles = page.totalFiles;
  s.totalBytes = page.totalBytes;
  s.keptFiles = page.keptFiles;
  draw(w);
}

async function setKept(w: Wiring, box: HTMLInputElement, path: string): Promise<void> {
  const { s } = w;
  const keep = box.checked;
  s.switching.add(path);
  box.disabled = true;
  try {
    if (keep) await api.AddCleanupKeep(path);
    else await api.RemoveCleanupKeep(path);
  } catch (e) {
    showToast(errorText(e), 'err');
    box.checked = !keep;
    return;
  } finally {
    s.switching.delete(path);
    box.disabled = false;
  }
  if (keep) s.entries.add(path);
  else s.entries.delete(path);
  const file = s.files.find((f) => f.path === path);
  if (file && file.kept !== keep) {
    file.kept = keep;
    s.keptFiles += keep ? 1 : -1;
  }
  box.closest('tr')?.classList.toggle('kept', keep);
  w.onKeepChange();
}

// Every page of the current filter, then one CSV through a download.
async function save(s: State, button: HTMLButtonElement): Promise<void> {
  s.saving = true;
  try {
    const all: PreviewFile[] = [];
    await withBusy(button, 'Saving…', async () => {
      for (;;) {
        const page = await api.PreviewCleanup(s.target.id, { offset: all.length, limit: kSavePage, filter: s.filter });
        all.push(...page.files);
        if (page.files.length === 0 || all.length >= page.totalFiles) break;
      }
    });
    const url = URL.createObjectURL(new Blob([toCsv(all)], { type: 'text/csv' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = `${s.target.id}-files.csv`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(url), 10_000);
  } catch (e) {
    showToast(errorText(e), 'err');
  } finally {
    s.saving = false;
  }
}

async function reveal(path: string): Promise<void> {
  try {
    await api.RevealInExplorer(path);
  } catch (e) {
    showToast(errorText(e), 'err');
  }
}

function close(w: Wiring): void {
  w.closed = true;
  w.loads.drop();
  window.clearTimeout(w.filterTimer);
  render(w.host, html``);
}

function onClick(w: Wiring, ev: Event): void {
  const el = (ev.target as Element).closest<HTMLButtonElement>('button');
  if (!el) return;
  if (el.dataset.act === 'close') close(w);
  else if (el.dataset.act === 'more' && !w.s.loading) void load(w, true);
  else if (el.dataset.act === 'save' && !w.s.saving) void save(w.s, el);
  else if (el.dataset.reveal) void reveal(el.dataset.reveal);
}

// Draws the panel into `host` and loads the first page. `onKeepChange` runs
// after the keep list changed; the returned function closes the panel.
export function openReview(host: HTMLElement, target: ReviewTarget, onKeepChange: () => void): () => void {
  const s: State = {
    target, filter: '', files: [], totalFiles: 0, totalBytes: 0, keptFiles: 0,
    entries: new Set(), loading: true, error: '', saving: false, switching: new Set(),
  };
  render(host, frame(target));
  // Listeners live on the panel, so they go with it when it closes.
  const panel = host.querySelector<HTMLElement>('.cl-rv-panel')!;
  const filterBox = panel.querySelector<HTMLInputElement>('.cl-rv-filter input')!;
  const w: Wiring = {
    s, host, body: panel.querySelector<HTMLElement>('.cl-rv-body')!, onKeepChange, loads: new Requests(), closed: false, filterTimer: 0,
  };

  panel.addEventListener('click', (ev) => onClick(w, ev));
  panel.addEventListener('change', (ev) => {
    const box = ev.target;
    if (box instanceof HTMLInputElement && box.dataset.keep) void setKept(w, box, box.dataset.keep);
  });
  filterBox.addEventListener('input', () => {
    window.clearTimeout(w.filterTimer);
    w.filterTimer = window.setTimeout(() => {
      s.filter = filterBox.value.trim();
      void load(w, false);
    }, 250);
  });

  panel.querySelector<HTMLElement>('#cl-rv-title')!.focus();
  void load(w, false);
  return () => close(w);
}
