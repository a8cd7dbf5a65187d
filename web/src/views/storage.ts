// What fills a drive, folder by folder, with suggestions for a drive root and
// the biggest files of a folder. This view only looks; it changes nothing.
import { api } from '../api';
import {
  analyseTarget,
  barWidth,
  filesText,
  isDriveRoot,
  parentOf,
  safetyTag,
  shareText,
  skippedText,
  suggestionDrive,
  suggestionLook,
  suggestionSummary,
} from '../diskrules';
import { errorText, formatBytes } from '../format';
import { Fragment, html, render } from '../html';
import { navigate } from '../nav';
import { Requests } from '../requests';
import { showToast } from '../toast';
import type { Disk } from '../types';
import type { Entry, FolderResult, LargestFilesResult, Suggestion } from '../types/disk';
import type { ViewBuilder } from '../view';

const kShownEntries = 200;

// "Show in Explorer" on screen, "Show {name} in Explorer" to assistive
// technology: the name is in the content, so the visible words stay part of it.
function revealLabel(name: string): Fragment {
  return html`<span>Show<span class="sr-only"> ${name}</span> in Explorer</span>`;
}

// ---- state

interface State {
  // The mount points of the drives, to know a drive root on Linux.
  mounts: string[];
  folder: FolderResult | null;
  biggest: LargestFilesResult | null;
  suggestions: Suggestion[];
  // A folder or its biggest files are being measured.
  busy: boolean;
}

// ---- renderers

function suggestionPanel(name: string, list: Suggestion[]): Fragment {
  if (list.length === 0) {
    return html`<section class="panel sg-suggestions" aria-labelledby="sg-sugg-title">
      <h2 id="sg-sugg-title">Suggestions for ${name}</h2>
      <p class="muted">Nothing obvious to clean up or move. Open the biggest folders below to look closer.</p>
    </section>`;
  }
  return html`<section class="panel sg-suggestions" aria-labelledby="sg-sugg-title">
    <h2 id="sg-sugg-title">Suggestions for ${name}</h2>
    <p class="small muted sg-summary">${suggestionSummary(list)}</p>
    <div class="sg-srows">${list.map(suggestionRow)}</div>
  </section>`;
}

function suggestionRow(s: Suggestion, i: number): Fragment {
  const look = suggestionLook(s.action);
  const tag = safetyTag(s.safety);
  return html`<div class="sg-srow">
    <span class="sg-icon" aria-hidden="true">${look.icon}</span>
    <div class="sg-stext">
      <div><b>${s.title}</b>${tag && html` <span class="tag dk-${tag.kind}">${tag.text}</span>`}</div>
      <div class="small">${s.detail}</div>
    </div>
    <div class="sg-size"><b>${formatBytes(s.size)}</b><div class="small muted">${look.caption}</div></div>
    <div class="sg-sbtns">${suggestionButtons(s, i)}</div>
  </div>`;
}

function suggestionButtons(s: Suggestion, i: number): Fragment {
  switch (s.action) {
    case 'cleanup':
      return html`<button type="button" class="btn small primary" data-go="cleanup">Open Cleanup</button>`;
    case 'move':
      return html`<button type="button" class="btn small primary" data-go="move">Move to ${s.dest}</button>
        <button type="button" class="btn small" data-go="apps">Uninstall instead</button>`;
    case 'uninstall':
      return html`<button type="button" class="btn small primary" data-go="apps">Open Apps</button>`;
    case 'review':
      if (!s.path) return html``;
      return html`<button type="button" class="btn small primary" data-sugg-biggest="${i}">Show biggest files</button>
        <button type="button" class="btn small" data-sugg-reveal="${i}">Show in Explorer</button>`;
    case 'manual':
      if (!s.path) return html``;
      return html`<button type="button" class="btn small" data-sugg-reveal="${i}">Show in Explorer</button>`;
    default:
      return html``;
  }
}

function entryRow(e: Entry, i: number, total: number, first: number): Fragment {
  const name = e.isDir
    ? html`<button type="button" class="dk-link" data-open="${i}" aria-label="Open folder ${e.name}"><span aria-hidden="true">📁</span> ${e.name}</button>`
    : html`<span class="sg-file"><span aria-hidden="true">📄</span> ${e.name}</span>`;
  return html`<div class="sg-row">
    <div class="sg-main">
      <div class="sg-name">${name} <span class="small muted">${shareText(e.size, total)}</span></div>
      ${e.hint && html`<div class="small muted">${e.hint}</div>`}
      <div class="bar sg-bar" aria-hidden="true"><i data-w="${barWidth(e.size, first).toFixed(1)}"></i></div>
    </div>
    <div class="sg-size"><b>${formatBytes(e.size)}</b>${e.isDir && html`<div class="small muted">${filesText(e.files)}</div>`}</div>
    <button type="button" class="btn small" data-reveal="${i}">${revealLabel(e.name)}</button>
  </div>`;
}

function fileRow(f: Entry, i: number, first: number): Fragment {
  return html`<div class="sg-row">
    <div class="sg-main">
      <div class="sg-name"><span class="sg-file"><span aria-hidden="true">📄</span> ${f.name}</span></div>
      <div class="path small muted" title="${f.path}">${f.path}</div>
      <div class="bar sg-bar" aria-hidden="true"><i data-w="${barWidth(f.size, first).toFixed(1)}"></i></div>
    </div>
    <div class="sg-size"><b>${formatBytes(f.size)}</b></div>
    <button type="button" class="btn small" data-file-reveal="${i}">${revealLabel(f.name)}</button>
  </div>`;
}

function folderBody(result: FolderResult): Fragment {
  const entries = result.entries ?? [];
  const shown = entries.slice(0, kShownEntries);
  const first = shown.length > 0 ? shown[0].size : 0;
  return html`${result.partial && html`<div class="notice warn" role="note">This folder is very large, so the scan stopped early. Sizes shown are a lower bound.</div>`}
    ${result.skipped > 0 && html`<div class="notice warn" role="note">${skippedText(result.skipped)}</div>`}
    <div class="panel sg-list">
      <div class="sg-row sg-total"><span>Total in this folder</span><b>${formatBytes(result.total)}</b></div>
      ${shown.length === 0
        ? html`<p class="muted sg-empty">This folder is empty.</p>`
        : shown.map((e, i) => entryRow(e, i, result.total, first))}
    </div>
    ${entries.length > kShownEntries && html`<p class="small muted">Showing the ${kShownEntries} largest of ${entries.length} items.</p>`}`;
}

function biggestBody(result: LargestFilesResult): Fragment {
  const files = result.files ?? [];
  const first = files.length > 0 ? files[0].size : 0;
  return html`${result.partial && html`<div class="notice warn" role="note">The scan stopped early, so a bigger file may be missing.</div>`}
    <div class="panel sg-list">
      ${files.length === 0 ? html`<p class="muted sg-empty">No files found.</p>` : files.map((f, i) => fileRow(f, i, first))}
    </div>
    <button type="button" class="btn" data-back>Back to folders</button>`;
}

// ---- wiring

export const build: ViewBuilder = (root) => {
  let disposed = false;
  const st: State = { mounts: [], folder: null, biggest: null, suggestions: [], busy: false };
  // An answer that a newer request of its kind has overtaken is dropped.
  const suggestionRequests = new Requests();
  const bodyRequests = new Requests();

  render(
    root,
    html`<div class="view-head"><h1>Storage</h1></div>
      <p class="small muted intro">See which folders and files take the most space. This page only looks: nothing is deleted here. Open a folder in Explorer to decide what to do with it. Scanning a whole drive can take a few minutes.</p>
      <div class="toolbar">
        <span class="muted">Drive</span>
        <select class="select" aria-label="Drive to analyse" data-drive></select>
        <button type="button" class="btn primary" data-analyse>Analyse</button>
        <button type="button" class="btn" data-up disabled>Up one level</button>
        <button type="button" class="btn" data-biggest disabled>Biggest files here</button>
      </div>
      <div class="path muted sg-where" aria-live="polite"></div>
      <div class="sg-suggest"></div>
      <div class="sg-body"><p class="muted">Pick a drive and choose Analyse.</p></div>`,
  );
  const drive = root.querySelector<HTMLSelectElement>('[data-drive]')!;
  const analyseButton = root.querySelector<HTMLButtonElement>('[data-analyse]')!;
  const upButton = root.querySelector<HTMLButtonElement>('[data-up]')!;
  const biggestButton = root.querySelector<HTMLButtonElement>('[data-biggest]')!;
  const where = root.querySelector<HTMLElement>('.sg-where')!;
  const suggestArea = root.querySelector<HTMLElement>('.sg-suggest')!;
  const body = root.querySelector<HTMLElement>('.sg-body')!;

  function syncButtons(): void {
    analyseButton.disabled = st.busy;
    biggestButton.disabled = st.busy || !st.folder;
    upButton.disabled = st.busy || !st.folder || parentOf(st.folder.path) === null;
  }

  function setBusy(message: string): void {
    st.busy = true;
    render(body, html`<p class="muted sg-busy"><span class="spinner" aria-hidden="true"></span> ${message}</p>`);
    syncButtons();
  }

  function endBusy(): void {
    st.busy = false;
    syncButtons();
  }

  function failed(e: unknown): void {
    render(body, html`<p class="error">${errorText(e)}</p>`);
    endBusy();
  }

  async function loadDrives(): Promise<void> {
    try {
      const overview = await api.GetOverview();
      if (disposed) return;
      const disks: Disk[] = overview?.system?.disks ?? [];
      st.mounts = disks.map((d) => d.mount);
      render(
        drive,
        html`${disks.map(
          (d) => html`<option value="${d.mount}">${d.mount} · ${formatBytes(d.total - d.free)} used of ${formatBytes(d.total)}</option>`,
        )}`,
      );
    } catch (e) {
      if (!disposed) render(body, html`<p class="error">${errorText(e)}</p>`);
    }
  }

  // ---- suggestions

  function clearSuggestions(): void {
    suggestionRequests.drop();
    st.suggestions = [];
    render(suggestArea, html``);
  }

  async function loadSuggestions(name: string): Promise<void> {
    const ticket = suggestionRequests.start();
    st.suggestions = [];
    render(
      suggestArea,
      html`<div class="panel sg-working"><span class="spinner" aria-hidden="true"></span> Working out what you could clean up or move on ${name} …</div>`,
    );
    try {
      const list = (await api.GetStorageSuggestions(name)) ?? [];
      if (disposed || !ticket.newest()) return;
      st.suggestions = list;
      render(suggestArea, suggestionPanel(name, list));
    } catch (e) {
      if (disposed || !ticket.newest()) return;
      render(suggestArea, html`<div class="panel"><p class="error">${errorText(e)}</p></div>`);
    }
  }

  // ---- folders

  async function analyse(path: string): Promise<void> {
    const ticket = bodyRequests.start();
    setBusy(`Measuring ${path} …`);
    if (isDriveRoot(path, st.mounts)) void loadSuggestions(suggestionDrive(path));
    else clearSuggestions();
    try {
      const result = await api.AnalyzeFolder(path);
      if (disposed || !ticket.newest()) return;
      showFolder(result);
    } catch (e) {
      if (disposed || !ticket.newest()) return;
      failed(e);
    }
  }

  function showFolder(result: FolderResult): void {
    st.folder = result;
    where.textContent = result.path;
    if (!isDriveRoot(result.path, st.mounts)) clearSuggestions();
    render(body, folderBody(result));
    endBusy();
  }

  // ---- biggest files

  async function showBiggest(path: string): Promise<void> {
    const ticket = bodyRequests.start();
    setBusy(`Looking for the biggest files in ${path} …`);
    try {
      const result = await api.LargestFiles(path);
      if (disposed || !ticket.newest()) return;
      st.biggest = result;
      where.textContent = `Biggest files in ${path}`;
      render(body, biggestBody(result));
      endBusy();
    } catch (e) {
      if (disposed || !ticket.newest()) return;
      failed(e);
    }
  }

  function backToFolders(): void {
    if (st.folder) {
      showFolder(st.folder);
      return;
    }
    where.textContent = '';
    render(body, html``);
  }

  async function reveal(path: string): Promise<void> {
    try {
      await api.RevealInExplorer(path);
    } catch (e) {
      showToast(errorText(e), 'err');
    }
  }

  // ---- events

  analyseButton.addEventListener('click', () => {
    if (st.busy || !drive.value) return;
    void analyse(analyseTarget(drive.value));
  });
  upButton.addEventListener('click', () => {
    const parent = st.folder && parentOf(st.folder.path);
    if (!st.busy && parent) void analyse(parent);
  });
  biggestButton.addEventListener('click', () => {
    if (!st.busy && st.folder) void showBiggest(st.folder.path);
  });

  body.addEventListener('click', (ev) => {
    const target = (ev.target as HTMLElement).closest<HTMLElement>('button');
    if (!target) return;
    const entries = st.folder?.entries ?? [];
    const files = st.biggest?.files ?? [];
    if (target.dataset.open !== undefined) {
      const e = entries[Number(target.dataset.open)];
      if (e) void analyse(e.path);
    } else if (target.dataset.reveal !== undefined) {
      const e = entries[Number(target.dataset.reveal)];
      if (e) void reveal(e.path);
    } else if (target.dataset.fileReveal !== undefined) {
      const f = files[Number(target.dataset.fileReveal)];
      if (f) void reveal(f.path);
    } else if (target.dataset.back !== undefined) {
      backToFolders();
    }
  });

  suggestArea.addEventListener('click', (ev) => {
    const target = (ev.target as HTMLElement).closest<HTMLElement>('button');
    if (!target) return;
    if (target.dataset.go) {
      navigate(target.dataset.go);
      return;
    }
    if (target.dataset.suggBiggest !== undefined) {
      const s = st.suggestions[Number(target.dataset.suggBiggest)];
      if (s?.path) void showBiggest(s.path);
    } else if (target.dataset.suggReveal !== undefined) {
      const s = st.suggestions[Number(target.dataset.suggReveal)];
      if (s?.path) void reveal(s.path);
    }
  });

  void loadDrives();

  return () => {
    disposed = true;
  };
};
