// What changed since: the snapshots of folder sizes the back end keeps, the
// "Since" line and its panel of the folders that changed for the drive looked
// at, the list of snapshots (take one, compare two, delete one) and the
// comparisons with the folder as it is now that colour the pictures by growth.
import { api } from '../../api';
import { errorText, formatBytes, formatDate, groupDigits } from '../../format';
import { Fragment, html, render } from '../../html';
import { Requests } from '../../requests';
import { driveOf } from '../../rules';
import { showToast } from '../../toast';
import type { Comparison, FolderChange, SnapshotInfo } from '../../types/generated';
import { ask } from '../../ui';
import { buttonContent, disabledIf } from '../../widgets';
import { changeText, freshSnapshot, growthChoices, pairOf, sinceSnapshot, type GrowthChoice } from './rules';

// Changes listed before "Show all".
const kFirstChanges = 8;

// ---- state

// A comparison asked for: its answer, or why there is none.
export interface Asked {
  comparison: Comparison | null;
  error: string;
}

type PanelKey = 'since' | 'pair';

interface State {
  // Every snapshot, newest first; null until the first answer.
  list: SnapshotInfo[] | null;
  listError: string;
  // The drive looked at ("" before any), and the snapshot Since compares it with.
  drive: string;
  since: SnapshotInfo | null;
  // Comparisons with the folder as it is now, or as a snapshot of it from
  // today has it, by snapshot id.
  now: Map<string, Asked>;
  // A drive's root is being walked: Since waits to learn whether the walk
  // kept a snapshot to compare with, rather than walk the drive once more.
  walking: boolean;
  // The folder shown, which "Take a snapshot" takes.
  folder: string;
  open: boolean;
  chosen: string[];
  pair: (Asked & { ids: [string, string] }) | null;
  comparing: boolean;
  taking: boolean;
  deleting: string;
  // The panels whose every change is shown.
  all: Set<PanelKey>;
}

function snapshotName(s: SnapshotInfo, now: number): string {
  const when = formatDate(s.taken, now, { time: true });
  return s.error === undefined ? `the snapshot of ${s.path} taken ${when}` : `the damaged snapshot file of ${when}`;
}

// ---- renderers

const kKindWords: Record<FolderChange['kind'], { word: string; tag: string }> = {
  grew: { word: 'Grew', tag: 'warn' },
  shrank: { word: 'Shrank', tag: 'good' },
  new: { word: 'New', tag: 'scope' },
  gone: { word: 'Gone', tag: 'plain' },
};

function changeRow(c: FolderChange, i: number): Fragment {
  const look = kKindWords[c.kind];
  // A folder gone has nothing left to open.
  const path =
    c.kind === 'gone'
      ? html`<span class="sg-chg-path" title="${c.path}">${c.path}</span>`
      : html`<button type="button" class="dk-link sg-chg-path" data-change="${i}" title="${c.path}"><span class="sr-only">Open </span>${c.path}</button>`;
  return html`<li class="sg-chg">
    <span class="tag ${look.tag} sg-chg-kind">${look.word}</span>
    ${path}
    <span class="sg-chg-amt"><b>${changeText(c.change)}</b> <span class="small muted">${formatBytes(c.before)} → ${formatBytes(c.after)}</span></span>
  </li>`;
}

export interface ChangesLook {
  key: PanelKey;
  title: string;
  // The line under the title while it has an answer, e.g. "Since 3 Jan: +4.2 GB".
  line: (c: Comparison) => string;
  waiting: string;
  asked: Asked | null;
  all: boolean;
}

// The folders that changed between a snapshot and another, or now: the same
// panel for "Since" and for two snapshots compared.
export function changesPanel(p: ChangesLook): Fragment {
  const c = p.asked?.comparison;
  let inner: Fragment;
  if (p.asked?.error) inner = html`<p class="error">${p.asked.error}</p>`;
  else if (!c) inner = html`<p class="muted sg-working"><span class="spinner" aria-hidden="true"></span> ${p.waiting}</p>`;
  else {
    const changes = c.changes ?? [];
    const shown = p.all ? changes : changes.slice(0, kFirstChanges);
    inner = html`<p class="sg-chg-line"><b>${p.line(c)}</b></p>
      ${changes.length === 0
        ? html`<p class="muted">No folder changed size.</p>`
        : html`<p class="small muted">The folders whose size changed, largest change first. Open one to see what fills it now.</p>
          <ul class="sg-chgs">${shown.map(changeRow)}</ul>`}
      ${shown.length < changes.length && html`<button type="button" class="btn small" data-all>Show all ${groupDigits(changes.length)} changes</button>`}
      ${c.omitted > 0 && html`<p class="small muted">${groupDigits(c.omitted)} smaller changes are not listed.</p>`}`;
  }
  return html`<section class="panel sg-changes" data-changes="${p.key}" tabindex="-1" aria-labelledby="sg-${p.key}-title">
    <h2 id="sg-${p.key}-title">${p.title}</h2>${inner}
  </section>`;
}

function sinceBody(st: State, now: number): Fragment {
  const s = st.since;
  if (!s) return html``;
  const day = formatDate(s.taken, now);
  return changesPanel({
    key: 'since',
    title: 'What changed',
    line: (c) => `Since ${day}: ${changeText(c.totalChange)}`,
    waiting: `Since ${day}: working out what changed in ${s.path} …`,
    asked: st.now.get(s.id) ?? null,
    all: st.all.has('since'),
  });
}

function snapshotRow(st: State, s: SnapshotInfo, i: number, now: number): Fragment {
  const name = snapshotName(s, now);
  const busy = st.deleting === s.id;
  const remove = html`<button type="button" class="btn small danger" data-delete="${i}"${disabledIf(st.deleting !== '')}>${buttonContent(busy && 'Deleting…', html`Delete<span class="sr-only"> ${name}</span>`)}</button>`;
  if (s.error !== undefined) {
    return html`<li class="sg-snap sg-snap-bad">
      <span class="sg-snap-pick"></span>
      <div class="sg-snap-main"><div><b>${formatDate(s.taken, now, { time: true })}</b> <span class="tag warn">Damaged</span></div>
        <div class="small">This snapshot cannot be read: ${s.error}. It can only be deleted.</div></div>
      ${remove}
    </li>`;
  }
  const chosen = st.chosen.includes(s.id);
  const full = st.chosen.length >= 2 && !chosen;
  return html`<li class="sg-snap">
    <label class="sg-snap-pick"><input type="checkbox" data-pick="${i}"${chosen ? html` checked` : ''}${disabledIf(full || st.comparing)}><span>Compare<span class="sr-only"> ${name}</span></span></label>
    <div class="sg-snap-main"><div><b>${formatDate(s.taken, now, { time: true })}</b> <span class="tag">${s.automatic ? 'Automatic' : 'Taken by you'}</span></div>
      <div class="path small" title="${s.path}">${s.path}</div>
      ${s.skipped > 0 && html`<div class="small muted">${groupDigits(s.skipped)} places could not be read and count nothing.</div>`}</div>
    <div class="sg-size"><b>${formatBytes(s.total)}</b><div class="small muted">${groupDigits(s.files)} files</div></div>
    ${remove}
  </li>`;
}

function listBody(st: State, now: number): Fragment {
  if (st.listError) return html`<p class="error">${st.listError}</p>`;
  if (!st.list) return html`<p class="muted sg-working"><span class="spinner" aria-hidden="true"></span> Listing the snapshots …</p>`;
  if (st.list.length === 0) return html`<p class="muted">No snapshots yet.</p>`;
  return html`<ul class="sg-snaps-list">${st.list.map((s, i) => snapshotRow(st, s, i, now))}</ul>`;
}

function pairBody(st: State, now: number): Fragment {
  const p = st.pair;
  const found = p && p.ids.map((id) => st.list?.find((s) => s.id === id));
  if (!p || !found?.[0] || !found[1]) return html``;
  const [from, to] = found.map((s) => formatDate(s!.taken, now, { time: true }));
  return changesPanel({
    key: 'pair',
    title: `What changed between ${from} and ${to}`,
    line: (c) => `${c.path}: ${changeText(c.totalChange)}`,
    waiting: `Comparing ${from} with ${to} …`,
    asked: p,
    all: st.all.has('pair'),
  });
}

function listPanel(st: State, now: number): Fragment {
  const { pair, hint } = pairOf(st.list ?? [], st.chosen);
  return html`<section class="panel sg-snaps-panel" aria-labelledby="sg-snaps-title">
    <h2 id="sg-snaps-title">Snapshots</h2>
    <p class="small muted">A snapshot keeps the size of every folder, to see later what changed. Storage keeps one of a drive once a day when you analyse the whole drive, the last 12 of each.</p>
    <div class="sg-snaps-bar">
      <button type="button" class="btn primary" data-take aria-describedby="sg-snaps-of"${disabledIf(!st.folder || st.taking)}>${buttonContent(st.taking && 'Taking a snapshot…', 'Take a snapshot now')}</button>
      <span class="small muted sg-snaps-of" id="sg-snaps-of">${st.folder ? html`of <span class="path">${st.folder}</span>` : 'Analyse a drive or open a folder to take a snapshot of it.'}</span>
    </div>
    <div class="sg-snaps-bar">
      <button type="button" class="btn" data-compare${disabledIf(!pair || st.comparing)}>${buttonContent(st.comparing && 'Comparing…', 'Compare the two chosen')}</button>
      <span class="small muted" aria-live="polite">${hint}</span>
    </div>
    ${listBody(st, now)}
  </section>
  ${pairBody(st, now)}`;
}

// ---- wiring

export interface Hooks {
  mounts(): readonly string[];
  // Analyses a folder, as opening it in the pictures does.
  open(path: string): void;
  // What the pictures may be coloured by changed: the comparison with now of
  // snapshot `id` arrived, or (null) the list of snapshots did.
  repaint(id: string | null): void;
}

interface Wiring {
  st: State;
  hooks: Hooks;
  disposed: boolean;
  // Bumped when the comparisons with now are dropped, so their late answers are too.
  generation: number;
  listRequests: Requests;
  toggle: HTMLButtonElement;
  listArea: HTMLElement;
  sinceArea: HTMLElement;
}

function drawSince(w: Wiring): void {
  render(w.sinceArea, sinceBody(w.st, Date.now()));
}

function drawList(w: Wiring): void {
  w.listArea.hidden = !w.st.open;
  w.toggle.setAttribute('aria-expanded', String(w.st.open));
  if (w.st.open) render(w.listArea, listPanel(w.st, Date.now()));
}

async function compareNow(w: Wiring, id: string): Promise<void> {
  const generation = w.generation;
  const of = w.st.list?.find((s) => s.id === id);
  const fresh = of && w.st.list ? freshSnapshot(w.st.list, of, Date.now()) : null;
  let asked: Asked;
  try {
    asked = { comparison: await (fresh ? api.CompareSnapshots(id, fresh.id) : api.CompareSnapshots(id)), error: '' };
  } catch (e) {
    asked = { comparison: null, error: errorText(e) };
  }
  if (w.disposed || generation !== w.generation) return;
  w.st.now.set(id, asked);
  if (w.st.since?.id === id) drawSince(w);
  w.hooks.repaint(id);
}

// The comparison with now, asked for the first time it is wanted.
function wantNow(w: Wiring, id: string): Asked {
  let asked = w.st.now.get(id);
  if (!asked) {
    asked = { comparison: null, error: '' };
    w.st.now.set(id, asked);
    void compareNow(w, id);
  }
  return asked;
}

function chooseSince(w: Wiring): void {
  const { st } = w;
  st.since = st.list && st.drive ? sinceSnapshot(st.list, st.drive, w.hooks.mounts(), Date.now()) : null;
  if (st.since && !st.walking) wantNow(w, st.since.id);
  drawSince(w);
}

async function loadList(w: Wiring): Promise<void> {
  const { st } = w;
  const ticket = w.listRequests.start();
  let list: SnapshotInfo[] | null = null;
  let error = '';
  try {
    list = (await api.ListSnapshots()) ?? [];
  } catch (e) {
    error = errorText(e);
  }
  if (w.disposed || !ticket.newest()) return;
  if (list) st.list = list;
  st.listError = error;
  const ids = new Set((st.list ?? []).map((s) => s.id));
  st.chosen = st.chosen.filter((id) => ids.has(id));
  if (st.pair && !st.pair.ids.every((id) => ids.has(id))) st.pair = null;
  chooseSince(w);
  drawList(w);
  w.hooks.repaint(null);
}

async function take(w: Wiring): Promise<void> {
  const { st } = w;
  if (!st.folder || st.taking) return;
  st.taking = true;
  drawList(w);
  try {
    const info = await api.TakeSnapshot(st.folder);
    if (w.disposed) return;
    showToast(`Snapshot of ${info.path} kept.`);
    await loadList(w);
  } catch (e) {
    if (w.disposed) return;
    showToast(errorText(e), 'err');
  }
  st.taking = false;
  drawList(w);
  w.listArea.querySelector<HTMLButtonElement>('[data-take]')?.focus();
}

async function remove(w: Wiring, s: SnapshotInfo): Promise<void> {
  const { st } = w;
  if (st.deleting || !ask(`Delete ${snapshotName(s, Date.now())}? What changed since then can no longer be shown.`)) return;
  const at = st.list?.indexOf(s) ?? 0;
  st.deleting = s.id;
  drawList(w);
  try {
    await api.DeleteSnapshot(s.id);
    if (w.disposed) return;
    st.now.delete(s.id);
    await loadList(w);
  } catch (e) {
    if (w.disposed) return;
    showToast(errorText(e), 'err');
  }
  st.deleting = '';
  drawList(w);
  // The keyboard goes on from the row that took the deleted one's place.
  const buttons = w.listArea.querySelectorAll<HTMLButtonElement>('[data-delete]');
  (buttons[Math.min(at, buttons.length - 1)] ?? w.listArea.querySelector<HTMLButtonElement>('[data-take]'))?.focus();
}

async function comparePair(w: Wiring): Promise<void> {
  const { st } = w;
  const { pair } = pairOf(st.list ?? [], st.chosen);
  if (!pair || st.comparing) return;
  const ids: [string, string] = [pair[0].id, pair[1].id];
  st.comparing = true;
  st.pair = { ids, comparison: null, error: '' };
  st.all.delete('pair');
  drawList(w);
  try {
    st.pair = { ids, comparison: await api.CompareSnapshots(ids[0], ids[1]), error: '' };
  } catch (e) {
    st.pair = { ids, comparison: null, error: errorText(e) };
  }
  if (w.disposed) return;
  st.comparing = false;
  drawList(w);
  w.listArea.querySelector<HTMLElement>('[data-changes="pair"]')?.focus();
}

// A change opened, or every change shown, in either panel of changes.
function onChangesClick(w: Wiring, ev: Event): boolean {
  const button = (ev.target as Element).closest<HTMLButtonElement>('button');
  const panel = button?.closest<HTMLElement>('[data-changes]');
  if (!button || !panel) return false;
  const key = panel.dataset.changes as PanelKey;
  const asked = key === 'since' ? (w.st.since && w.st.now.get(w.st.since.id)) : w.st.pair;
  const changes = asked?.comparison?.changes ?? [];
  if (button.dataset.change !== undefined) {
    const c = changes[Number(button.dataset.change)];
    if (c) w.hooks.open(c.path);
  } else if (button.dataset.all !== undefined) {
    w.st.all.add(key);
    if (key === 'since') drawSince(w);
    else drawList(w);
    // The keyboard goes on at the first change that was not shown, or its panel.
    const panelNow = (key === 'since' ? w.sinceArea : w.listArea).querySelector<HTMLElement>(`[data-changes="${key}"]`);
    (panelNow?.querySelector<HTMLElement>(`.sg-chg:nth-child(${kFirstChanges + 1}) button`) ?? panelNow)?.focus();
  }
  return true;
}

function onListClick(w: Wiring, ev: Event): void {
  if (onChangesClick(w, ev)) return;
  const button = (ev.target as Element).closest<HTMLButtonElement>('button');
  if (!button || button.disabled) return;
  const s = w.st.list?.[Number(button.dataset.delete)];
  if (button.dataset.take !== undefined) void take(w);
  else if (button.dataset.compare !== undefined) void comparePair(w);
  else if (button.dataset.delete !== undefined && s) void remove(w, s);
}

function onPick(w: Wiring, ev: Event): void {
  const input = ev.target;
  if (!(input instanceof HTMLInputElement) || input.dataset.pick === undefined) return;
  const s = w.st.list?.[Number(input.dataset.pick)];
  if (!s) return;
  w.st.chosen = input.checked ? [...w.st.chosen.filter((id) => id !== s.id), s.id] : w.st.chosen.filter((id) => id !== s.id);
  drawList(w);
  w.listArea.querySelector<HTMLInputElement>(`[data-pick="${input.dataset.pick}"]`)?.focus();
}

// What the view asks of this part.
export interface SnapshotsPart {
  // The view shows `path`: on another drive, or when `fresh` (the drive was
  // analysed anew), Since is worked out again.
  show(path: string, fresh: boolean): void;
  // A walk of a drive's root is over; `kept` says whether it kept a snapshot,
  // which brings the list anew.
  walked(kept: boolean): void;
  // The snapshots the pictures of `path` can be coloured by.
  choices(path: string): GrowthChoice[];
  // The comparison with now of a snapshot, asked for the first time it is wanted.
  growth(id: string): Asked;
  // The day a snapshot was taken, in the words of the labels.
  day(id: string): string;
  dispose(): void;
}

export function openSnapshots(toggle: HTMLButtonElement, listArea: HTMLElement, sinceArea: HTMLElement, hooks: Hooks): SnapshotsPart {
  const w: Wiring = {
    st: { list: null, listError: '', drive: '', since: null, now: new Map(), walking: false, folder: '', open: false, chosen: [], pair: null, comparing: false, taking: false, deleting: '', all: new Set() },
    hooks,
    disposed: false,
    generation: 0,
    listRequests: new Requests(),
    toggle,
    listArea,
    sinceArea,
  };
  const { st } = w;
  toggle.addEventListener('click', () => {
    st.open = !st.open;
    drawList(w);
  });
  listArea.addEventListener('click', (ev) => onListClick(w, ev));
  listArea.addEventListener('change', (ev) => onPick(w, ev));
  sinceArea.addEventListener('click', (ev) => void onChangesClick(w, ev));
  void loadList(w);

  return {
    show(path, fresh) {
      const drive = driveOf(path, hooks.mounts());
      st.folder = path;
      if (fresh) {
        w.generation++;
        st.now.clear();
        st.all.delete('since');
      }
      if (fresh) st.walking = true;
      if (fresh || drive !== st.drive) {
        st.drive = drive;
        chooseSince(w);
      }
      drawList(w);
    },
    walked(kept) {
      const waited = st.walking;
      st.walking = false;
      if (kept) void loadList(w);
      else if (waited) chooseSince(w);
    },
    choices: (path) => growthChoices(st.list ?? [], path, Date.now()),
    growth: (id) => wantNow(w, id),
    day(id) {
      const s = st.list?.find((x) => x.id === id);
      return s ? formatDate(s.taken, Date.now()) : '';
    },
    dispose() {
      w.disposed = true;
    },
  };
}
