// What fills a drive, folder by folder, with suggestions for a drive root, the
// biggest files of a folder and what changed since a snapshot. This view only
// looks; it changes nothing on the disk.
import { api } from '../../api';
import { errorText, formatBytes } from '../../format';
import { Fragment, html, render, type Value } from '../../html';
import { navigate } from '../../nav';
import { Requests } from '../../requests';
import { driveRoot } from '../../rules';
import { showToast } from '../../toast';
import type { Entry, FolderResult, LargestFilesResult, Suggestion, TreeNode, TreeResult, TypeShare } from '../../types/generated';
import { kKinds, kindOf, layout, neighbour, treemapSvg, type Look, type Measure, type Placed } from '../../treemap';
import { fillDrives } from '../../ui';
import type { ViewBuilder } from '../../view';
import {
  barWidth,
  cellGrowth,
  childPath,
  filesText,
  isDriveRoot,
  kGrowthKeys,
  onDiskDiffers,
  onlineOnlyText,
  parentOf,
  safetyTag,
  shareText,
  skippedText,
  suggestionDrive,
  suggestionLook,
  suggestionSummary,
  type GrowthChoice,
} from './rules';
import { openSnapshots, type SnapshotsPart } from './snapshots';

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
  // What the rectangles' areas stand for, and what colours them ("kind" or
  // the id of a snapshot to show the growth since); kept from folder to folder.
  measure: Measure;
  colour: string;
}

const kOldDays = 365;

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
  const look = suggestionLook(s.action, s.view);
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
  // A folder that grew opens here.
  if (s.view === 'storage') return s.path ? html`<button type="button" class="btn small primary" data-sugg-open="${i}">Open in Storage</button>` : html``;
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

// A size, with the bytes on disk under it where they differ noticeably, then `more`.
function sizeCell(size: number, allocated: number, more: Value = ''): Fragment {
  return html`<div class="sg-size"><b>${formatBytes(size)}</b>${onDiskDiffers(size, allocated) && html`<div class="small">${formatBytes(allocated)} on disk</div>`}${more}</div>`;
}

function onlineLine(path: string, size: number, cloud: number): Fragment {
  const text = onlineOnlyText(path, size, cloud);
  return text ? html`<div class="small sg-cloud"><span aria-hidden="true">☁</span> ${text}</div>` : html``;
}

function entryRow(e: Entry, i: number, total: number, first: number): Fragment {
  const name = e.isDir
    ? html`<button type="button" class="dk-link" data-open="${i}" aria-label="Open folder ${e.name}"><span aria-hidden="true">📁</span> ${e.name}</button>`
    : html`<span class="sg-file"><span aria-hidden="true">📄</span> ${e.name}</span>`;
  return html`<div class="sg-row">
    <div class="sg-main">
      <div class="sg-name">${name} <span class="small muted">${shareText(e.size, total)}</span></div>
      ${e.hint && html`<div class="small muted">${e.hint}</div>`}
      ${onlineLine(e.path, e.size, e.cloud)}
      <div class="bar sg-bar" aria-hidden="true"><i data-w="${barWidth(e.size, first).toFixed(1)}"></i></div>
    </div>
    ${sizeCell(e.size, e.allocated, e.isDir && html`<div class="small muted">${filesText(e.files)}</div>`)}
    <button type="button" class="btn small" data-reveal="${i}">${revealLabel(e.name)}</button>
  </div>`;
}

function fileRow(f: Entry, i: number, first: number): Fragment {
  return html`<div class="sg-row">
    <div class="sg-main">
      <div class="sg-name"><span class="sg-file"><span aria-hidden="true">📄</span> ${f.name}</span>${f.cloud > 0 && html`<span class="tag sg-cloud-tag">Online only</span>`}</div>
      <div class="path small muted" title="${f.path}">${f.path}</div>
      <div class="bar sg-bar" aria-hidden="true"><i data-w="${barWidth(f.size, first).toFixed(1)}"></i></div>
    </div>
    ${sizeCell(f.size, f.allocated)}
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
      <div class="sg-row sg-total">
        <div class="sg-main"><span>Total in this folder</span>${onlineLine(result.path, result.total, result.cloud)}</div>
        ${sizeCell(result.total, result.allocated)}
      </div>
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

// The colours of the rectangles drawn, by kind or by `look`: one that takes
// no room needs no key.
function legend(placed: readonly Placed<TreeNode>[], look: Look | null): Fragment {
  const present = new Set(placed.map((p) => (look ? look(p.item).colour : kindOf(p.item))));
  const keys = look ? kGrowthKeys : kKinds.map((k) => ({ colour: k.kind, label: k.label }));
  return html`<ul class="sg-tm-legend" aria-label="Colours">${keys
    .filter((k) => present.has(k.colour))
    .map((k) => html`<li><span class="sg-tm-key sg-tm-${k.colour}" aria-hidden="true"></span>${k.label}</li>`)}</ul>`;
}

// What colours the pictures: the kind of file, or the growth since a
// snapshot (`look`, once its comparison is here; `status` says why not yet).
interface Colouring {
  choices: readonly GrowthChoice[];
  chosen: string;
  look: Look | null;
  status: Fragment;
}

// Offered only where a snapshot holds the folder.
function colourSwitch(c: Colouring): Fragment {
  if (c.choices.length === 0) return html``;
  return html`<label class="sg-colour"><span class="small muted">Colour by</span>
    <select class="select" data-colour>
      <option value="kind"${c.chosen === 'kind' ? html` selected` : ''}>Kind of file</option>
      ${c.choices.map((g) => html`<option value="${g.id}"${g.id === c.chosen ? html` selected` : ''}>${g.label}</option>`)}
    </select></label>`;
}

const kMeasures: readonly { measure: Measure; label: string }[] = [
  { measure: 'size', label: 'Size' },
  { measure: 'allocated', label: 'On disk' },
];

// Two radio buttons drawn as one segmented control: a native radio group
// brings its own keyboard (Tab reaches the chosen one, arrows move and choose).
function measureSwitch(measure: Measure): Fragment {
  return html`<div class="sg-measure">
    <span id="sg-measure-title" class="small muted">Draw by</span>
    <div class="sg-seg" role="radiogroup" aria-labelledby="sg-measure-title">${kMeasures.map(
      (m) => html`<label class="sg-seg-opt"><input type="radio" name="sg-measure" value="${m.measure}"${m.measure === measure ? html` checked` : ''}><span>${m.label}</span></label>`,
    )}</div>
  </div>`;
}

export function picturesPanel(t: TreeResult, placed: readonly Placed<TreeNode>[], width: number, height: number, focus: number, measure: Measure, colouring: Colouring): Fragment {
  const chain = crumbs(t.path);
  const empty = measure === 'allocated' ? 'Nothing to draw: nothing in this folder takes space on disk.' : 'Nothing to draw: this folder holds no bytes.';
  const { look } = colouring;
  const map =
    placed.length === 0
      ? html`<p class="muted sg-tm-empty">${empty}</p>`
      : html`${treemapSvg(t.tree, placed, width, height, focus, measure, look ?? undefined)}${legend(placed, look)}`;
  return html`<section class="panel sg-pictures" aria-labelledby="sg-pic-title">
    <div class="sg-pic-head"><h2 id="sg-pic-title">What fills this folder</h2><div class="sg-pic-switches">${colourSwitch(colouring)}${measureSwitch(measure)}</div></div>
    ${colouring.status}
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

// What the handlers share: the state, the parts of the page they fill, and the
// requests whose overtaken answers are dropped.
interface Wiring {
  st: State;
  root: HTMLElement;
  disposed: boolean;
  drive: HTMLSelectElement;
  analyseButton: HTMLButtonElement;
  upButton: HTMLButtonElement;
  biggestButton: HTMLButtonElement;
  duplicatesButton: HTMLButtonElement;
  where: HTMLElement;
  suggestArea: HTMLElement;
  body: HTMLElement;
  pics: HTMLElement;
  treeRequests: Requests;
  suggestionRequests: Requests;
  bodyRequests: Requests;
  placed: Placed<TreeNode>[];
  // A folder opened from the keyboard hands the keyboard to the new picture.
  keyboardZoom: boolean;
  snaps: SnapshotsPart;
}

const kFrame = html`<div class="view-head"><h1>Storage</h1><button type="button" class="btn head-action" data-snapshots aria-expanded="false" aria-controls="sg-snaps">Snapshots</button></div>
  <p class="small muted intro">See which folders and files take the most space. This page only looks: nothing is deleted here. Open a folder in Explorer to decide what to do with it. Scanning a whole drive can take a few minutes.</p>
  <div class="toolbar">
    <span class="muted">Drive</span>
    <select class="select" aria-label="Drive to analyse" data-drive></select>
    <button type="button" class="btn primary" data-analyse>Analyse</button>
    <button type="button" class="btn" data-up disabled>Up one level</button>
    <button type="button" class="btn" data-biggest disabled>Biggest files here</button>
    <button type="button" class="btn" data-duplicates disabled>Find duplicates here</button>
  </div>
  <div class="sg-snaps" id="sg-snaps" hidden></div>
  <div class="path muted sg-where" aria-live="polite"></div>
  <div class="sg-suggest"></div>
  <div class="sg-since"></div>
  <div class="sg-pics"></div>
  <div class="sg-body"><p class="muted">Pick a drive and choose Analyse.</p></div>`;

function drawPictures(w: Wiring, focusAfter: boolean): void {
  const { st, pics } = w;
  const t = st.tree;
  if (!t) {
    render(pics, html``);
    return;
  }
  const width = Math.max(280, Math.floor(pics.clientWidth || w.root.clientWidth || 800));
  const height = Math.round(Math.min(420, Math.max(220, width * 0.5)));
  w.placed = layout(t.tree, width, height, st.measure);
  st.focus = Math.min(st.focus, Math.max(0, w.placed.length - 1));
  render(pics, picturesPanel(t, w.placed, width, height, st.focus, st.measure, colouring(w, t)));
  if (focusAfter) pics.querySelector<SVGGElement>(`[data-cell="${st.focus}"]`)?.focus();
}

// The chosen colouring, or by kind where the snapshot chosen does not hold
// this folder (another drive, or deleted).
function colouring(w: Wiring, t: TreeResult): Colouring {
  const { st } = w;
  const choices = w.snaps.choices(t.path);
  if (!choices.some((c) => c.id === st.colour)) st.colour = 'kind';
  const byKind = { choices, chosen: st.colour, look: null, status: html`` };
  if (st.colour === 'kind') return byKind;
  const asked = w.snaps.growth(st.colour);
  const day = w.snaps.day(st.colour);
  if (asked.error) return { ...byKind, status: html`<p class="error sg-growth-status">${asked.error}</p>` };
  const c = asked.comparison;
  if (!c) return { ...byKind, status: html`<p class="muted sg-working sg-growth-status"><span class="spinner" aria-hidden="true"></span> Working out the growth since ${day} …</p>` };
  return { ...byKind, look: (node) => cellGrowth(node, t.path, c, day) };
}

// Drawn again from the answers held, the keyboard staying where it was; a
// picture on its way draws itself.
function repaint(w: Wiring): void {
  if (!w.st.tree) return;
  const active = document.activeElement;
  const inside = active instanceof Element && w.pics.contains(active);
  const colour = inside && active.matches('[data-colour]');
  drawPictures(w, inside && !colour);
  if (colour) w.pics.querySelector<HTMLSelectElement>('[data-colour]')?.focus();
}

async function loadTree(w: Wiring, path: string): Promise<void> {
  const ticket = w.treeRequests.start();
  w.st.tree = null;
  render(w.pics, html`<div class="panel sg-working"><span class="spinner" aria-hidden="true"></span> Drawing what fills ${path} …</div>`);
  const root = isDriveRoot(path, w.st.mounts);
  try {
    // The picture draws one level; opening a folder asks again. A drive's
    // root keeps a snapshot from this walk, at most one a day.
    const t = await api.AnalyzeTree(path, root ? { depth: 1, snapshot: true } : { depth: 1 });
    if (w.disposed) return;
    if (root) w.snaps.walked(Boolean(t.snapshot));
    if (!ticket.newest()) return;
    w.st.tree = t;
    w.st.focus = 0;
    drawPictures(w, w.keyboardZoom);
    w.keyboardZoom = false;
  } catch (e) {
    if (w.disposed) return;
    if (root) w.snaps.walked(false);
    if (!ticket.newest()) return;
    w.st.tree = null;
    render(w.pics, html`<div class="panel"><p class="error">${errorText(e)}</p></div>`);
  }
}

function syncButtons(w: Wiring): void {
  const { st } = w;
  w.analyseButton.disabled = st.busy;
  w.biggestButton.disabled = st.busy || !st.folder;
  w.duplicatesButton.disabled = st.busy || !st.folder;
  w.upButton.disabled = st.busy || !st.folder || parentOf(st.folder.path) === null;
}

function setBusy(w: Wiring, message: string): void {
  w.st.busy = true;
  render(w.body, html`<p class="muted sg-busy"><span class="spinner" aria-hidden="true"></span> ${message}</p>`);
  syncButtons(w);
}

function endBusy(w: Wiring): void {
  w.st.busy = false;
  syncButtons(w);
}

function failed(w: Wiring, e: unknown): void {
  render(w.body, html`<p class="error">${errorText(e)}</p>`);
  endBusy(w);
}

async function loadDrives(w: Wiring): Promise<void> {
  try {
    const disks = await fillDrives(w.drive);
    if (w.disposed) return;
    w.st.mounts = disks.map((d) => d.mount);
  } catch (e) {
    if (!w.disposed) render(w.body, html`<p class="error">${errorText(e)}</p>`);
  }
}

// ---- suggestions

function clearSuggestions(w: Wiring): void {
  w.suggestionRequests.drop();
  w.st.suggestions = [];
  render(w.suggestArea, html``);
}

async function loadSuggestions(w: Wiring, name: string): Promise<void> {
  const ticket = w.suggestionRequests.start();
  w.st.suggestions = [];
  render(
    w.suggestArea,
    html`<div class="panel sg-working"><span class="spinner" aria-hidden="true"></span> Working out what you could clean up or move on ${name} …</div>`,
  );
  try {
    const list = (await api.GetStorageSuggestions(name)) ?? [];
    if (w.disposed || !ticket.newest()) return;
    w.st.suggestions = list;
    render(w.suggestArea, suggestionPanel(name, list));
  } catch (e) {
    if (w.disposed || !ticket.newest()) return;
    render(w.suggestArea, html`<div class="panel"><p class="error">${errorText(e)}</p></div>`);
  }
}

// ---- folders

async function analyse(w: Wiring, path: string): Promise<void> {
  const ticket = w.bodyRequests.start();
  setBusy(w, `Measuring ${path} …`);
  const root = isDriveRoot(path, w.st.mounts);
  if (root) void loadSuggestions(w, suggestionDrive(path));
  else clearSuggestions(w);
  w.snaps.show(path, root);
  void loadTree(w, path);
  try {
    const result = await api.AnalyzeFolder(path);
    if (w.disposed || !ticket.newest()) return;
    showFolder(w, result);
  } catch (e) {
    if (w.disposed || !ticket.newest()) return;
    failed(w, e);
  }
}

function showFolder(w: Wiring, result: FolderResult): void {
  w.st.folder = result;
  w.where.textContent = result.path;
  if (!isDriveRoot(result.path, w.st.mounts)) clearSuggestions(w);
  render(w.body, folderBody(result));
  endBusy(w);
}

// ---- biggest files

async function showBiggest(w: Wiring, path: string, days?: number): Promise<void> {
  const ticket = w.bodyRequests.start();
  setBusy(w, `Looking for the biggest files in ${path} …`);
  try {
    const result = days === undefined ? await api.LargestFiles(path) : await api.LargestFiles(path, days);
    if (w.disposed || !ticket.newest()) return;
    w.st.biggest = result;
    w.where.textContent = days === undefined ? `Biggest files in ${path}` : `Biggest files in ${path} not changed for a year`;
    render(w.body, biggestBody(result));
    endBusy(w);
  } catch (e) {
    if (w.disposed || !ticket.newest()) return;
    failed(w, e);
  }
}

function backToFolders(w: Wiring): void {
  if (w.st.folder) {
    showFolder(w, w.st.folder);
    return;
  }
  w.where.textContent = '';
  render(w.body, html``);
}

async function reveal(path: string): Promise<void> {
  try {
    await api.RevealInExplorer(path);
  } catch (e) {
    showToast(errorText(e), 'err');
  }
}

// ---- events

// Opening a folder of the picture analyses it, so the list below follows.
function zoom(w: Wiring, index: number): void {
  const node = w.placed[index]?.item;
  if (!w.st.tree || !node || !node.isDir || node.other) return;
  void analyse(w, childPath(w.st.tree.path, node.name));
}

function onPicturesClick(w: Wiring, ev: Event): void {
  const { st } = w;
  const el = ev.target as Element;
  const crumb = el.closest<HTMLElement>('[data-crumb]');
  if (crumb?.dataset.crumb && !st.busy) return void analyse(w, crumb.dataset.crumb);
  if (el.closest('[data-old]') && st.tree && !st.busy) return void showBiggest(w, st.tree.path, kOldDays);
  const cell = el.closest<SVGGElement>('[data-zoom]');
  if (cell && st.tree && !st.busy) zoom(w, Number(cell.dataset.zoom));
}

function onPicturesKey(w: Wiring, ev: KeyboardEvent): void {
  const { st, pics } = w;
  const cell = (ev.target as Element).closest<SVGGElement>('[data-cell]');
  if (!cell || !st.tree || w.placed.length === 0) return;
  const at = Number(cell.dataset.cell);
  if (ev.key.startsWith('Arrow')) {
    ev.preventDefault();
    const next = neighbour(w.placed, at, ev.key);
    if (next === at) return;
    cell.setAttribute('tabindex', '-1');
    const target = pics.querySelector<SVGGElement>(`[data-cell="${next}"]`);
    target?.setAttribute('tabindex', '0');
    target?.focus();
    st.focus = next;
  } else if (ev.key === 'Enter' || ev.key === ' ') {
    ev.preventDefault();
    if (cell.dataset.zoom !== undefined && !st.busy) {
      w.keyboardZoom = true;
      zoom(w, at);
    }
  } else if (ev.key === 'Backspace') {
    ev.preventDefault();
    const up = parentOf(st.tree.path);
    if (up !== null && !st.busy) {
      w.keyboardZoom = true;
      void analyse(w, up);
    }
  }
}

// The picture is drawn again from the answer it has; the switch keeps the keyboard.
function onMeasureChange(w: Wiring, ev: Event): void {
  const input = ev.target as HTMLInputElement;
  if (input.name !== 'sg-measure') return;
  w.st.measure = input.value === 'allocated' ? 'allocated' : 'size';
  w.st.focus = 0;
  drawPictures(w, false);
  w.pics.querySelector<HTMLInputElement>('input[name="sg-measure"]:checked')?.focus();
}

function onColourChange(w: Wiring, ev: Event): void {
  const select = ev.target as HTMLSelectElement;
  if (!select.matches('[data-colour]')) return;
  w.st.colour = select.value;
  drawPictures(w, false);
  w.pics.querySelector<HTMLSelectElement>('[data-colour]')?.focus();
}

function onBodyClick(w: Wiring, ev: Event): void {
  const target = (ev.target as HTMLElement).closest<HTMLElement>('button');
  if (!target) return;
  const entries = w.st.folder?.entries ?? [];
  const files = w.st.biggest?.files ?? [];
  if (target.dataset.open !== undefined) {
    const e = entries[Number(target.dataset.open)];
    if (e) void analyse(w, e.path);
  } else if (target.dataset.reveal !== undefined) {
    const e = entries[Number(target.dataset.reveal)];
    if (e) void reveal(e.path);
  } else if (target.dataset.fileReveal !== undefined) {
    const f = files[Number(target.dataset.fileReveal)];
    if (f) void reveal(f.path);
  } else if (target.dataset.back !== undefined) {
    backToFolders(w);
  }
}

function onSuggestionClick(w: Wiring, ev: Event): void {
  const target = (ev.target as HTMLElement).closest<HTMLElement>('button');
  if (!target) return;
  if (target.dataset.go) {
    navigate(target.dataset.go);
    return;
  }
  if (target.dataset.suggOpen !== undefined) {
    const s = w.st.suggestions[Number(target.dataset.suggOpen)];
    if (s?.path) void analyse(w, s.path);
  } else if (target.dataset.suggBiggest !== undefined) {
    const s = w.st.suggestions[Number(target.dataset.suggBiggest)];
    if (s?.path) void showBiggest(w, s.path);
  } else if (target.dataset.suggReveal !== undefined) {
    const s = w.st.suggestions[Number(target.dataset.suggReveal)];
    if (s?.path) void reveal(s.path);
  }
}

export const build: ViewBuilder = (root) => {
  render(root, kFrame);
  const w: Wiring = {
    st: { mounts: [], folder: null, biggest: null, suggestions: [], busy: false, tree: null, focus: 0, measure: 'size', colour: 'kind' },
    root,
    disposed: false,
    drive: root.querySelector<HTMLSelectElement>('[data-drive]')!,
    analyseButton: root.querySelector<HTMLButtonElement>('[data-analyse]')!,
    upButton: root.querySelector<HTMLButtonElement>('[data-up]')!,
    biggestButton: root.querySelector<HTMLButtonElement>('[data-biggest]')!,
    duplicatesButton: root.querySelector<HTMLButtonElement>('[data-duplicates]')!,
    where: root.querySelector<HTMLElement>('.sg-where')!,
    suggestArea: root.querySelector<HTMLElement>('.sg-suggest')!,
    body: root.querySelector<HTMLElement>('.sg-body')!,
    pics: root.querySelector<HTMLElement>('.sg-pics')!,
    treeRequests: new Requests(),
    suggestionRequests: new Requests(),
    bodyRequests: new Requests(),
    placed: [],
    keyboardZoom: false,
    snaps: openSnapshots(root.querySelector<HTMLButtonElement>('[data-snapshots]')!, root.querySelector<HTMLElement>('.sg-snaps')!, root.querySelector<HTMLElement>('.sg-since')!, {
      mounts: () => w.st.mounts,
      open: (path) => void analyse(w, path),
      repaint: (id) => {
        if (id === null || id === w.st.colour) repaint(w);
      },
    }),
  };
  const { st } = w;

  w.analyseButton.addEventListener('click', () => {
    if (st.busy || !w.drive.value) return;
    void analyse(w, driveRoot(w.drive.value));
  });
  w.upButton.addEventListener('click', () => {
    const parent = st.folder && parentOf(st.folder.path);
    if (!st.busy && parent) void analyse(w, parent);
  });
  w.biggestButton.addEventListener('click', () => {
    if (!st.busy && st.folder) void showBiggest(w, st.folder.path);
  });
  w.duplicatesButton.addEventListener('click', () => {
    if (!st.busy && st.folder) navigate('duplicates', { folder: st.folder.path });
  });
  w.pics.addEventListener('click', (ev) => onPicturesClick(w, ev));
  w.pics.addEventListener('keydown', (ev) => onPicturesKey(w, ev));
  w.pics.addEventListener('change', (ev) => {
    onMeasureChange(w, ev);
    onColourChange(w, ev);
  });
  w.body.addEventListener('click', (ev) => onBodyClick(w, ev));
  w.suggestArea.addEventListener('click', (ev) => onSuggestionClick(w, ev));

  void loadDrives(w);

  return () => {
    w.disposed = true;
    w.snaps.dispose();
  };
};
