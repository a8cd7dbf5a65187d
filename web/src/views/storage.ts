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
import { kKinds, kindOf, layout, neighbour, treemapSvg, type Placed } from '../treemap';
import type { Entry, FolderResult, LargestFilesResult, Suggestion, TreeNode, TreeResult, TypeShare } from '../types/disk';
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
  // The pictures of the analysed folder, and the rectangle that has the keyboard.
  tree: TreeResult | null;
  focus: number;
}

const kOldDays = 365;

// The folder of a child, in the parent's own syntax.
function childPath(parent: string, name: string): string {
  const sep = parent.includes('\\') || /^[A-Za-z]:/.test(parent) ? '\\' : '/';
  return parent.endsWith(sep) ? parent + name : parent + sep + name;
}

// The folders from the drive down to `path`, each with the text shown for it.
function crumbs(path: string): { path: string; name: string }[] {
  const out: { path: string; name: string }[] = [];
  for (let p: string | null = path; p !== null; p = parentOf(p)) {
    const parent = parentOf(p);
    out.unshift({ path: p, name: parent === null ? p : p.slice(parent.length).replace(/^[\\/]/, '') });
  }
  return out;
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

function typeLabel(t: TypeShare): string {
  if (t.other) return 'Other types';
  return t.ext === '' ? 'No extension' : t.ext;
}

function typeChart(types: readonly TypeShare[], total: number): Fragment {
  if (types.length === 0) return html``;
  const first = types.reduce((m, t) => Math.max(m, t.bytes), 0);
  return html`<table class="sg-types">
    <caption>By file type</caption>
    <thead><tr><th scope="col">Type</th><th scope="col" class="num">Size</th><th scope="col" class="num">Files</th><th scope="col"><span class="sr-only">Share</span></th></tr></thead>
    <tbody>${types.map(
      (t) => html`<tr><th scope="row">${typeLabel(t)}</th><td class="num">${formatBytes(t.bytes)}</td><td class="num">${t.files}</td>
        <td class="sg-types-bar"><div class="bar" aria-hidden="true"><i data-w="${barWidth(t.bytes, first).toFixed(1)}"></i></div><span class="small muted">${shareText(t.bytes, total)}</span></td></tr>`,
    )}</tbody>
  </table>`;
}

function legend(node: TreeNode): Fragment {
  const present = new Set((node.children ?? []).map(kindOf));
  return html`<ul class="sg-tm-legend" aria-label="Colours">${kKinds
    .filter((k) => present.has(k.kind))
    .map((k) => html`<li><span class="sg-tm-key sg-tm-${k.kind}" aria-hidden="true"></span>${k.label}</li>`)}</ul>`;
}

export function picturesPanel(t: TreeResult, placed: readonly Placed<TreeNode>[], width: number, height: number, focus: number): Fragment {
  const chain = crumbs(t.path);
  const map =
    placed.length === 0
      ? html`<p class="muted sg-tm-empty">Nothing to draw: this folder holds no bytes.</p>`
      : html`${treemapSvg(t.tree, placed, width, height, focus)}${legend(t.tree)}`;
  return html`<section class="panel sg-pictures" aria-labelledby="sg-pic-title">
    <h2 id="sg-pic-title">What fills this folder</h2>
    <nav class="sg-crumbs" aria-label="Folder path">${chain.map((c, i) =>
      i === chain.length - 1
        ? html`<span aria-current="page">${c.name}</span>`
        : html`<button type="button" class="dk-link" data-crumb="${c.path}">${c.name}</button><span aria-hidden="true"> › </span>`,
    )}</nav>
    <p class="small muted">Click a folder, or press Enter on it, to open it; Backspace goes up. Arrow keys move between the blocks.</p>
    <div class="sg-tm">${map}</div>
    <div class="sg-types-wrap">${typeChart(t.types, t.total)}</div>
    <p class="sg-old">${t.oldBytes > 0
      ? html`<b>${formatBytes(t.oldBytes)}</b> in files not changed for a year. <button type="button" class="btn small" data-old>Show the largest of them</button>`
      : html`<span class="muted">No file here has gone a year without a change.</span>`}</p>
  </section>`;
}

// ---- wiring

export const build: ViewBuilder = (root) => {
  let disposed = false;
  const st: State = { mounts: [], folder: null, biggest: null, suggestions: [], busy: false, tree: null, focus: 0 };
  const treeRequests = new Requests();
  let placed: Placed<TreeNode>[] = [];
  // A folder opened from the keyboard hands the keyboard to the new picture.
  let keyboardZoom = false;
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
      <div class="sg-pics"></div>
      <div class="sg-body"><p class="muted">Pick a drive and choose Analyse.</p></div>`,
  );
  const drive = root.querySelector<HTMLSelectElement>('[data-drive]')!;
  const analyseButton = root.querySelector<HTMLButtonElement>('[data-analyse]')!;
  const upButton = root.querySelector<HTMLButtonElement>('[data-up]')!;
  const biggestButton = root.querySelector<HTMLButtonElement>('[data-biggest]')!;
  const where = root.querySelector<HTMLElement>('.sg-where')!;
  const suggestArea = root.querySelector<HTMLElement>('.sg-suggest')!;
  const body = root.querySelector<HTMLElement>('.sg-body')!;
  const pics = root.querySelector<HTMLElement>('.sg-pics')!;

  function drawPictures(focusAfter: boolean): void {
    const t = st.tree;
    if (!t) {
      render(pics, html``);
      return;
    }
    const width = Math.max(280, Math.floor(pics.clientWidth || root.clientWidth || 800));
    const height = Math.round(Math.min(420, Math.max(220, width * 0.5)));
    placed = layout(t.tree, width, height);
    st.focus = Math.min(st.focus, Math.max(0, placed.length - 1));
    render(pics, picturesPanel(t, placed, width, height, st.focus));
    if (focusAfter) pics.querySelector<SVGGElement>(`[data-cell="${st.focus}"]`)?.focus();
  }

  async function loadTree(path: string): Promise<void> {
    const ticket = treeRequests.start();
    render(pics, html`<div class="panel sg-working"><span class="spinner" aria-hidden="true"></span> Drawing what fills ${path} …</div>`);
    try {
      // The picture draws one level; opening a folder asks again.
      const t = await api.AnalyzeTree(path, { depth: 1 });
      if (disposed || !ticket.newest()) return;
      st.tree = t;
      st.focus = 0;
      drawPictures(keyboardZoom);
      keyboardZoom = false;
    } catch (e) {
      if (disposed || !ticket.newest()) return;
      st.tree = null;
      render(pics, html`<div class="panel"><p class="error">${errorText(e)}</p></div>`);
    }
  }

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
    void loadTree(path);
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

  async function showBiggest(path: string, days?: number): Promise<void> {
    const ticket = bodyRequests.start();
    setBusy(`Looking for the biggest files in ${path} …`);
    try {
      const result = days === undefined ? await api.LargestFiles(path) : await api.LargestFiles(path, days);
      if (disposed || !ticket.newest()) return;
      st.biggest = result;
      where.textContent = days === undefined ? `Biggest files in ${path}` : `Biggest files in ${path} not changed for a year`;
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

  pics.addEventListener('click', (ev) => {
    const el = ev.target as Element;
    const crumb = el.closest<HTMLElement>('[data-crumb]');
    if (crumb?.dataset.crumb && !st.busy) return void analyse(crumb.dataset.crumb);
    if (el.closest('[data-old]') && st.tree && !st.busy) return void showBiggest(st.tree.path, kOldDays);
    const cell = el.closest<SVGGElement>('[data-zoom]');
    if (cell && st.tree && !st.busy) zoom(Number(cell.dataset.zoom));
  });
  pics.addEventListener('keydown', (ev) => {
    const cell = (ev.target as Element).closest<SVGGElement>('[data-cell]');
    if (!cell || !st.tree || placed.length === 0) return;
    const at = Number(cell.dataset.cell);
    if (ev.key.startsWith('Arrow')) {
      ev.preventDefault();
      const next = neighbour(placed, at, ev.key);
      if (next === at) return;
      cell.setAttribute('tabindex', '-1');
      const target = pics.querySelector<SVGGElement>(`[data-cell="${next}"]`);
      target?.setAttribute('tabindex', '0');
      target?.focus();
      st.focus = next;
    } else if (ev.key === 'Enter' || ev.key === ' ') {
      ev.preventDefault();
      if (cell.dataset.zoom !== undefined && !st.busy) {
        keyboardZoom = true;
        zoom(at);
      }
    } else if (ev.key === 'Backspace') {
      ev.preventDefault();
      const up = parentOf(st.tree.path);
      if (up !== null && !st.busy) {
        keyboardZoom = true;
        void analyse(up);
      }
    }
  });

  // Opening a folder of the picture analyses it, so the list below follows.
  function zoom(index: number): void {
    const node = placed[index]?.item;
    if (!st.tree || !node || !node.isDir || node.other) return;
    void analyse(childPath(st.tree.path, node.name));
  }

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
