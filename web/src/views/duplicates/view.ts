// Files whose bytes are the same, group by group: one copy of each is kept and
// the ticked others go to the Recycle Bin, where they can still be restored.
import { api, subscribe } from '../../api';
import { errorText, formatAge, formatBytes, groupDigits } from '../../format';
import { Fragment, html, render } from '../../html';
import { driveOf, driveRoot } from '../../rules';
import { showToast } from '../../toast';
import type { DuplicatesProgress, DuplicatesResult, RefusedCopy } from '../../types/generated';
import { ask, fillDrives } from '../../ui';
import type { ViewBuilder } from '../../view';
import { buttonContent, disabledIf } from '../../widgets';
import {
  copiesText,
  duplicatesCsv,
  pilesOf,
  planBytes,
  planCopies,
  progressPercent,
  progressText,
  sendPlan,
  skippedText,
  wastedOf,
  withoutRecycled,
  type Pile,
} from './rules';

// Groups drawn at a time: a search of a whole drive can find tens of thousands.
const kPage = 200;
const MiB = 1024 ** 2;
const kMinSizes: readonly { bytes: number; label: string }[] = [
  { bytes: 0, label: 'Any size' },
  { bytes: MiB, label: '1 MB' },
  { bytes: 10 * MiB, label: '10 MB' },
  { bytes: 100 * MiB, label: '100 MB' },
];
const kSending = 'Sending to the Recycle Bin…';

// ---- state

interface Outcome {
  freed: number;
  recycled: number;
  refused: RefusedCopy[];
}

interface State {
  // A search runs, and on which folder.
  searching: boolean;
  searched: string;
  stopping: boolean;
  result: DuplicatesResult | null;
  piles: Pile[];
  wasted: number;
  // How many piles are drawn.
  shown: number;
  sending: boolean;
}

function shownPiles(st: State): Pile[] {
  return st.piles.slice(0, st.shown);
}

function sendLabel(st: State): string {
  const plan = sendPlan(shownPiles(st));
  const n = planCopies(plan);
  if (n === 0) return 'Nothing ticked to send';
  return `Send ${copiesText(n)} to the Recycle Bin (frees ${formatBytes(planBytes(plan))})`;
}

// ---- renderers

function progressPanel(path: string, p: DuplicatesProgress | null): Fragment {
  const percent = p ? progressPercent(p) : null;
  const words = p ? progressText(p) : 'Starting';
  const text = percent === null ? `${words}…` : `${words} · ${Math.floor(percent)}%`;
  const bar =
    percent === null
      ? html`<div class="bar indeterminate du-meter" role="progressbar" aria-label="Search progress" aria-valuetext="${text}"><i></i></div>`
      : html`<div class="bar du-meter" role="progressbar" aria-label="Search progress" aria-valuemin="0" aria-valuemax="100" aria-valuenow="${Math.floor(percent)}" aria-valuetext="${text}"><i data-w="${percent.toFixed(1)}"></i></div>`;
  return html`<div class="panel du-running">
    <div class="du-run-top"><span class="spinner" aria-hidden="true"></span><b>Looking for duplicates in <span class="du-path">${path}</span></b></div>
    ${bar}
    <p class="small du-run-words">${text}</p>
  </div>`;
}

function copyRow(p: Pile, gi: number, fi: number, sending: boolean, now: number): Fragment {
  const f = p.group.files[fi];
  const kept = f.path === p.keep;
  const age = formatAge(f.modified, now);
  const send = kept
    ? html`<span class="tag good du-stays">Stays</span>`
    : html`<label class="du-send"><input type="checkbox" data-send="${fi}"${p.unticked.has(f.path) ? '' : html` checked`}${disabledIf(sending)}><span>Recycle<span class="sr-only"> ${f.path}</span></span></label>`;
  return html`<li class="du-copy${kept ? ' du-kept' : ''}">
    <label class="du-keep"><input type="radio" name="du-keep-${gi}" value="${fi}"${kept ? html` checked` : ''}${disabledIf(sending)}><span>Keep<span class="sr-only"> ${f.path}</span></span></label>
    ${send}
    <span class="du-path">${f.path}</span>
    ${age && html`<span class="small muted du-age" title="${f.modified}">changed ${age} ago</span>`}
  </li>`;
}

function pileInner(p: Pile, gi: number, sending: boolean, now: number): Fragment {
  const g = p.group;
  return html`<h2 class="du-ghead" id="du-g-${gi}">${copiesText(g.files.length)} of ${formatBytes(g.size)} <span class="du-waste">wastes ${formatBytes(g.wasted)}</span></h2>
    <ul class="du-copies">${g.files.map((_, fi) => copyRow(p, gi, fi, sending, now))}</ul>`;
}

function pileSection(p: Pile, gi: number, sending: boolean, now: number): Fragment {
  return html`<section class="panel du-group" data-group="${gi}" aria-labelledby="du-g-${gi}">${pileInner(p, gi, sending, now)}</section>`;
}

function outcomePanel(o: Outcome): Fragment {
  const sent = o.recycled > 0 ? html`<p><b>Freed ${formatBytes(o.freed)}</b>: ${copiesText(o.recycled)} went to the Recycle Bin. The space is free for good once the bin is emptied.</p>` : '';
  const refused =
    o.refused.length > 0
      ? html`<p class="warn-text">${copiesText(o.refused.length)} ${o.refused.length === 1 ? 'was' : 'were'} not sent:</p>
        <ul class="du-refused">${o.refused.map((r) => html`<li><span class="du-path">${r.path}</span><span class="small muted">${r.reason}</span></li>`)}</ul>`
      : '';
  return html`<section class="panel du-outcome-panel" tabindex="-1" aria-label="What was sent to the Recycle Bin">${sent}${refused}</section>`;
}

function actionBar(st: State): Fragment {
  const none = sendPlan(shownPiles(st)).length === 0;
  return html`<div class="du-bar">
    <button type="button" class="btn primary" data-send-all${disabledIf(st.sending || none)}>${buttonContent(st.sending && kSending, sendLabel(st))}</button>
    <button type="button" class="btn" data-save>Save list…</button>
  </div>`;
}

// The figures of the search, and what can be done with its groups: the
// actions stay in one place above the list however long it is.
function summary(r: DuplicatesResult, st: State): Fragment {
  const groups = st.piles.length;
  const head =
    groups === 0
      ? html`No duplicates found in <span class="du-path">${r.path}</span>.`
      : html`<b>${formatBytes(st.wasted)}</b> wasted by ${groupDigits(groups)} ${groups === 1 ? 'group' : 'groups'} of copies in <span class="du-path">${r.path}</span>.`;
  return html`<div class="panel du-summary"><p>${head} <span class="muted">${groupDigits(r.filesScanned)} files scanned.</span></p>${groups > 0 && actionBar(st)}</div>`;
}

function moreLine(st: State): Fragment {
  const total = st.piles.length;
  if (total <= st.shown) return html``;
  return html`<div class="du-more"><span class="small muted">Showing the ${groupDigits(st.shown)} groups that waste the most, of ${groupDigits(total)}. Only the groups shown are sent to the Recycle Bin.</span>
    <button type="button" class="btn" data-more>Show more</button></div>`;
}

function resultBody(st: State, r: DuplicatesResult, now: number): Fragment {
  return html`${r.partial && html`<div class="notice warn" role="note">Stopped early: these are the duplicates found so far.</div>`}
    ${r.skipped > 0 && html`<div class="notice warn" role="note">${skippedText(r.skipped)}</div>`}
    ${summary(r, st)}
    <div class="du-list">${shownPiles(st).map((p, gi) => pileSection(p, gi, st.sending, now))}</div>
    ${moreLine(st)}`;
}

// ---- wiring

interface Wiring {
  st: State;
  disposed: boolean;
  drive: HTMLSelectElement;
  folder: HTMLInputElement;
  minSize: HTMLSelectElement;
  hidden: HTMLInputElement;
  findButton: HTMLButtonElement;
  cancelButton: HTMLButtonElement;
  progressArea: HTMLElement;
  outcomeArea: HTMLElement;
  body: HTMLElement;
}

const kFrame = html`<div class="view-head"><h1>Duplicates</h1></div>
  <p class="small muted intro">Find files whose contents are exactly the same. One copy of each stays where it is; the copies you tick go to the Recycle Bin, from where they can be restored. Searching a whole drive reads many files and can take a while.</p>
  <div class="toolbar du-pick">
    <span class="du-field"><label class="muted" for="du-drive">Drive</label><select class="select" id="du-drive" data-drive></select></span>
    <span class="du-field du-folder"><label class="muted" for="du-folder">Folder</label><input type="text" id="du-folder" spellcheck="false" autocomplete="off" data-folder></span>
  </div>
  <div class="toolbar du-options">
    <label class="muted" for="du-min">Files of at least</label>
    <select class="select" id="du-min" data-min>${kMinSizes.map((m) => html`<option value="${m.bytes}"${m.bytes === MiB ? html` selected` : ''}>${m.label}</option>`)}</select>
    <label class="du-hidden"><input type="checkbox" data-hidden checked><span>Include hidden files</span></label>
    <button type="button" class="btn primary" data-find>Find duplicates</button>
    <button type="button" class="btn" data-cancel hidden>Cancel</button>
  </div>
  <div class="du-progress"></div>
  <div class="du-outcome"></div>
  <div class="du-body"><p class="muted">Pick a drive or type a folder, then choose Find duplicates.</p></div>`;

function syncButtons(w: Wiring): void {
  const { st } = w;
  w.findButton.disabled = st.searching || st.sending;
  render(w.findButton, buttonContent(st.searching && 'Searching…', 'Find duplicates'));
  w.cancelButton.hidden = !st.searching;
  // Marked rather than disabled while it stops, so that it keeps the keyboard.
  w.cancelButton.setAttribute('aria-disabled', String(st.stopping));
  render(w.cancelButton, buttonContent(st.stopping && 'Stopping…', 'Cancel'));
}

function drawResult(w: Wiring): void {
  const { st } = w;
  if (st.result) render(w.body, resultBody(st, st.result, Date.now()));
}

// Ticking changes only the figures of the button, so the rows keep the keyboard.
function updateBar(w: Wiring): void {
  const button = w.body.querySelector<HTMLButtonElement>('[data-send-all]');
  if (!button || w.st.sending) return;
  button.disabled = sendPlan(shownPiles(w.st)).length === 0;
  render(button, buttonContent(false, sendLabel(w.st)));
}

async function loadDrives(w: Wiring, asked: string): Promise<void> {
  try {
    const disks = await fillDrives(w.drive);
    if (w.disposed) return;
    const mounts = disks.map((d) => d.mount);
    const own = asked ? driveOf(asked, mounts) : '';
    const match = mounts.find((m) => m.toUpperCase() === own.toUpperCase());
    if (match) w.drive.value = match;
    if (!w.folder.value && w.drive.value) w.folder.value = driveRoot(w.drive.value);
  } catch (e) {
    if (!w.disposed && !w.st.searching && !w.st.result) render(w.body, html`<p class="error">The drives could not be listed: ${errorText(e)}. Type a folder instead.</p>`);
  }
}

async function find(w: Wiring): Promise<void> {
  const { st } = w;
  const path = w.folder.value.trim();
  if (!path) {
    render(w.body, html`<p class="error">Pick a drive or type a folder first.</p>`);
    w.folder.focus();
    return;
  }
  const findHadKeyboard = document.activeElement === w.findButton;
  Object.assign(st, { searching: true, searched: path, stopping: false, result: null, piles: [] });
  render(w.outcomeArea, html``);
  render(w.body, html``);
  render(w.progressArea, progressPanel(path, null));
  syncButtons(w);
  if (findHadKeyboard) w.cancelButton.focus();
  try {
    const result = await api.FindDuplicates(path, { minSize: Number(w.minSize.value), includeHidden: w.hidden.checked });
    if (w.disposed) return;
    Object.assign(st, { result, piles: pilesOf(result.groups), wasted: result.wastedBytes, shown: kPage });
    drawResult(w);
  } catch (e) {
    if (w.disposed) return;
    render(w.body, html`<p class="error">${errorText(e)}</p>`);
  }
  const cancelHadKeyboard = document.activeElement === w.cancelButton;
  Object.assign(st, { searching: false, stopping: false });
  render(w.progressArea, html``);
  syncButtons(w);
  if (cancelHadKeyboard) w.findButton.focus();
}

async function stop(w: Wiring): Promise<void> {
  if (w.st.stopping) return;
  w.st.stopping = true;
  syncButtons(w);
  try {
    await api.CancelDuplicates();
  } catch (e) {
    if (w.disposed) return;
    showToast(errorText(e), 'err');
    w.st.stopping = false;
    syncButtons(w);
  }
}

function onProgress(w: Wiring, p: DuplicatesProgress): void {
  if (w.disposed || !w.st.searching || !p) return;
  render(w.progressArea, progressPanel(w.st.searched, p));
}

// ---- sending to the Recycle Bin

async function sendAll(w: Wiring): Promise<void> {
  const { st } = w;
  const plan = sendPlan(shownPiles(st));
  const n = planCopies(plan);
  if (n === 0) return;
  const question = `Send ${copiesText(n)} to the Recycle Bin? This frees ${formatBytes(planBytes(plan))}. One copy of each group stays where it is, and you can restore the others from the Recycle Bin.`;
  if (!ask(question)) return;
  st.sending = true;
  syncButtons(w);
  drawResult(w);
  const outcome: Outcome = { freed: 0, recycled: 0, refused: [] };
  const recycled = new Set<string>();
  for (const s of plan) {
    try {
      const r = await api.RecycleDuplicates(s.keep, s.remove);
      outcome.freed += r.freed;
      outcome.refused.push(...(r.refused ?? []));
      for (const path of r.recycled ?? []) recycled.add(path);
    } catch (e) {
      outcome.refused.push(...s.remove.map((path) => ({ path, reason: errorText(e) })));
    }
    if (w.disposed) return;
  }
  outcome.recycled = recycled.size;
  const before = wastedOf(st.piles);
  st.piles = withoutRecycled(st.piles, recycled);
  st.wasted = Math.max(0, st.wasted - (before - wastedOf(st.piles)));
  st.sending = false;
  syncButtons(w);
  drawResult(w);
  render(w.outcomeArea, outcomePanel(outcome));
  // The sending redrew the list under the keyboard; it goes on from the outcome.
  w.outcomeArea.querySelector<HTMLElement>('.du-outcome-panel')?.focus();
}

// ---- the list as a file

function saveList(w: Wiring): void {
  // A byte-order mark, so that a spreadsheet reads the paths as UTF-8.
  const blob = new Blob(['\ufeff', duplicatesCsv(w.st.piles)], { type: 'text/csv;charset=utf-8' });
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = 'duplicates.csv';
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

// ---- events

function pileAt(w: Wiring, el: Element): { pile: Pile; gi: number; section: HTMLElement } | null {
  const section = el.closest<HTMLElement>('[data-group]');
  const gi = Number(section?.dataset.group);
  const pile = w.st.piles[gi];
  return section && pile ? { pile, gi, section } : null;
}

function onChange(w: Wiring, ev: Event): void {
  const input = ev.target;
  if (!(input instanceof HTMLInputElement) || w.st.sending) return;
  const at = pileAt(w, input);
  if (!at) return;
  const { pile, gi, section } = at;
  if (input.type === 'radio') {
    const f = pile.group.files[Number(input.value)];
    if (!f) return;
    pile.keep = f.path;
    // The copy kept has no box, so the group is drawn again and the choice keeps the keyboard.
    render(section, pileInner(pile, gi, false, Date.now()));
    section.querySelector<HTMLInputElement>('input[type="radio"]:checked')?.focus();
  } else if (input.dataset.send !== undefined) {
    const f = pile.group.files[Number(input.dataset.send)];
    if (!f) return;
    if (input.checked) pile.unticked.delete(f.path);
    else pile.unticked.add(f.path);
  }
  updateBar(w);
}

function showMore(w: Wiring): void {
  const first = w.st.shown;
  w.st.shown += kPage;
  drawResult(w);
  w.body.querySelector<HTMLInputElement>(`[data-group="${first}"] input[type="radio"]:checked`)?.focus();
}

function onClick(w: Wiring, ev: Event): void {
  const button = (ev.target as Element).closest<HTMLButtonElement>('button');
  if (!button || button.disabled) return;
  if (button.dataset.more !== undefined) showMore(w);
  else if (button.dataset.sendAll !== undefined && !w.st.sending) void sendAll(w);
  else if (button.dataset.save !== undefined) saveList(w);
}

export const build: ViewBuilder = (root, options) => {
  render(root, kFrame);
  const w: Wiring = {
    st: { searching: false, searched: '', stopping: false, result: null, piles: [], wasted: 0, shown: kPage, sending: false },
    disposed: false,
    drive: root.querySelector<HTMLSelectElement>('[data-drive]')!,
    folder: root.querySelector<HTMLInputElement>('[data-folder]')!,
    minSize: root.querySelector<HTMLSelectElement>('[data-min]')!,
    hidden: root.querySelector<HTMLInputElement>('[data-hidden]')!,
    findButton: root.querySelector<HTMLButtonElement>('[data-find]')!,
    cancelButton: root.querySelector<HTMLButtonElement>('[data-cancel]')!,
    progressArea: root.querySelector<HTMLElement>('.du-progress')!,
    outcomeArea: root.querySelector<HTMLElement>('.du-outcome')!,
    body: root.querySelector<HTMLElement>('.du-body')!,
  };
  const asked = options?.folder ?? '';

  w.drive.addEventListener('change', () => {
    if (w.drive.value) w.folder.value = driveRoot(w.drive.value);
  });
  w.folder.addEventListener('keydown', (ev) => {
    if (ev.key === 'Enter' && !w.findButton.disabled) void find(w);
  });
  w.findButton.addEventListener('click', () => void find(w));
  w.cancelButton.addEventListener('click', () => void stop(w));
  w.body.addEventListener('change', (ev) => onChange(w, ev));
  w.body.addEventListener('click', (ev) => onClick(w, ev));
  const unsubscribe = subscribe('duplicates:progress', (p) => onProgress(w, p));

  if (asked) w.folder.value = asked;
  void loadDrives(w, asked);
  if (asked) void find(w);

  return () => {
    // A search nobody will see the end of stops reading the disk.
    if (w.st.searching) api.CancelDuplicates().catch(() => {});
    w.disposed = true;
    unsubscribe();
  };
};
