// The programs that start with Windows, with advice, and a switch for each.
import { api } from '../../api';
import { errorText } from '../../format';
import { Fragment, html, join, render } from '../../html';
import { showToast } from '../../toast';
import type { Impact, StartupItem } from '../../types/generated';
import { otherAccountNotice } from '../../ui';
import type { ViewBuilder } from '../../view';
import { disabledIf } from '../../widgets';

const kImpactRank: Record<Impact, number> = { high: 0, medium: 1, low: 2 };
const kNamesShown = 4;

// ---- state

interface State {
  items: StartupItem[];
  // Switches being saved, by item id, with the position asked for: a redraw
  // while they save draws them there, disabled.
  saving: Map<string, boolean>;
}

function rank(impact: string): number {
  return kImpactRank[impact as Impact] ?? 3;
}

// Enabled first, then the heaviest, then by name.
function ordered(items: readonly StartupItem[]): StartupItem[] {
  return [...items].sort(
    (a, b) => Number(b.enabled) - Number(a.enabled) || rank(a.impact) - rank(b.impact) || a.name.localeCompare(b.name),
  );
}

function suggested(item: StartupItem): boolean {
  return item.enabled && item.recommend === 'disable';
}

// ---- renderers

function suggestionBox(items: readonly StartupItem[]): Fragment {
  const off = items.filter(suggested);
  if (off.length === 0) return html``;
  const names = join(off.slice(0, kNamesShown).map((i) => i.name), ', ');
  const more = off.length > kNamesShown ? ', …' : '';
  const tag = html`<span class="tag good">suggested</span>`;
  return off.length === 1
    ? html`<div class="tip info st-tip">${off.length} enabled program is usually safe to turn off (${names}${more}). Look for the ${tag} tag below.</div>`
    : html`<div class="tip info st-tip">${off.length} enabled programs are usually safe to turn off (${names}${more}). Look for the ${tag} tag below.</div>`;
}

function itemRow(item: StartupItem, index: number, saving: boolean | undefined): Fragment {
  const impact = item.impact in kImpactRank ? item.impact : 'low';
  const on = saving ?? item.enabled;
  return html`<div class="st-row">
    <div class="st-main">
      <div class="st-title">
        <b>${item.name}</b>
        <span class="tag scope">${item.scope === 'machine' ? 'all users' : 'you'}</span>
        <span class="tag impact-${impact}" title="Rough effect on sign-in time, based on what this program usually does">${item.impact} impact</span>
        ${suggested(item) ? html`<span class="tag good">suggested: turn off</span>` : ''}
        ${item.recommend === 'keep' ? html`<span class="tag plain">best to keep</span>` : ''}
      </div>
      ${item.note ? html`<div class="small st-note">${item.note}</div>` : ''}
      <div class="path small muted st-command" title="${item.command}">${item.command}</div>
      <div class="small muted">${item.source}</div>
    </div>
    <label class="switch" title="${item.enabled ? 'Disable' : 'Enable'}">
      <input type="checkbox" role="switch" data-i="${index}" aria-label="${item.name} starts with Windows"${on ? html` checked` : ''}${disabledIf(saving !== undefined)}>
      <span class="track" aria-hidden="true"></span>
    </label>
  </div>`;
}

// The list in display order; data-i points back into `items`.
function itemList(s: State): Fragment {
  if (s.items.length === 0) return html`<p class="muted">No startup programs found.</p>`;
  return html`${ordered(s.items).map((item) => itemRow(item, s.items.indexOf(item), s.saving.get(item.id)))}`;
}

function countText(items: readonly StartupItem[]): string {
  return `${items.filter((i) => i.enabled).length} of ${items.length} enabled`;
}

// ---- wiring

export const build: ViewBuilder = (root) => {
  const s: State = { items: [], saving: new Map() };

  render(
    root,
    html`<div class="view-head"><h1>Startup</h1><span class="muted st-count"></span></div>
      <p class="note st-intro">Disabling works like Task Manager: the entry stays, Windows just skips it at sign-in. You can turn it back on any time. Impact is a rough guide from what each program usually does. Microsoft Store apps are listed too.</p>
      <div class="account-notice"></div>
      <div class="st-suggest"></div>
      <div class="panel st-list"><p class="muted">Loading…</p></div>`,
  );
  const count = root.querySelector<HTMLElement>('.st-count')!;
  const notice = root.querySelector<HTMLElement>('.account-notice')!;
  const suggestion = root.querySelector<HTMLElement>('.st-suggest')!;
  const list = root.querySelector<HTMLElement>('.st-list')!;

  // Keyboard focus stays on the switch of the same item across a redraw.
  function draw(focusOn?: StartupItem): void {
    const focused = document.activeElement instanceof HTMLInputElement && list.contains(document.activeElement)
      ? s.items[Number(document.activeElement.dataset.i)]
      : undefined;
    count.textContent = countText(s.items);
    render(suggestion, suggestionBox(s.items));
    render(list, itemList(s));
    const again = focusOn ?? focused;
    if (again) list.querySelector<HTMLElement>(`[data-i="${s.items.indexOf(again)}"]`)?.focus();
  }

  async function load(): Promise<void> {
    try {
      s.items = (await api.ListStartup()) ?? [];
    } catch (e) {
      render(list, html`<p class="error">${errorText(e)}</p>`);
      return;
    }
    draw();
  }

  async function flip(box: HTMLInputElement): Promise<void> {
    const item = s.items[Number(box.dataset.i)];
    if (!item || s.saving.has(item.id)) return;
    const want = box.checked;
    // Disabling the switch may drop focus; it goes back where it was.
    const hadFocus = document.activeElement === box;
    s.saving.set(item.id, want);
    box.disabled = true;
    let failure: unknown;
    try {
      await api.SetStartupEnabled(item.id, want);
      item.enabled = want;
    } catch (e) {
      failure = e;
    }
    s.saving.delete(item.id);
    if (failure === undefined) showToast(`${item.name} ${want ? 'enabled' : 'disabled'}`);
    else showToast(errorText(failure), 'err');
    // The box may have been redrawn meanwhile; the item's row is drawn afresh.
    const keep = hadFocus && (document.activeElement === box || document.activeElement === document.body);
    draw(keep ? item : undefined);
  }

  list.addEventListener('change', (ev) => {
    const box = ev.target;
    if (box instanceof HTMLInputElement && box.dataset.i !== undefined) void flip(box);
  });

  void otherAccountNotice().then((n) => render(notice, n));
  void load();
};
