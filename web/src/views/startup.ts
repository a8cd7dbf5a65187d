// The programs that start with Windows, with advice, and a switch for each.
import { api } from '../api';
import { errorText } from '../format';
import { Fragment, html, join, render } from '../html';
import { showToast } from '../toast';
import type { Impact, StartupItem } from '../types/startup';
import { otherAccountNotice } from '../ui';
import type { ViewBuilder } from '../view';

const kImpactRank: Record<Impact, number> = { high: 0, medium: 1, low: 2 };
const kNamesShown = 4;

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

export const build: ViewBuilder = (root) => {
  let items: StartupItem[] = [];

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

  function suggestionBox(): Fragment {
    const off = items.filter(suggested);
    if (off.length === 0) return html``;
    const names = join(off.slice(0, kNamesShown).map((i) => i.name), ', ');
    const more = off.length > kNamesShown ? ', …' : '';
    const tag = html`<span class="tag good">suggested</span>`;
    return off.length === 1
      ? html`<div class="tip info st-tip">${off.length} enabled program is usually safe to turn off (${names}${more}). Look for the ${tag} tag below.</div>`
      : html`<div class="tip info st-tip">${off.length} enabled programs are usually safe to turn off (${names}${more}). Look for the ${tag} tag below.</div>`;
  }

  function itemRow(item: StartupItem, index: number): Fragment {
    const impact = item.impact in kImpactRank ? item.impact : 'low';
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
        <input type="checkbox" role="switch" data-i="${index}" aria-label="${item.name} starts with Windows"${item.enabled ? html` checked` : ''}>
        <span class="track" aria-hidden="true"></span>
      </label>
    </div>`;
  }

  function draw(): void {
    const enabled = items.filter((i) => i.enabled).length;
    count.textContent = `${enabled} of ${items.length} enabled`;
    render(suggestion, suggestionBox());
    // The list is drawn in display order; data-i points back into `items`.
    const order = ordered(items);
    const rows = order.map((item) => itemRow(item, items.indexOf(item)));
    render(list, items.length === 0 ? html`<p class="muted">No startup programs found.</p>` : html`${rows}`);
  }

  async function load(): Promise<void> {
    try {
      items = (await api.ListStartup()) ?? [];
    } catch (e) {
      render(list, html`<p class="error">${errorText(e)}</p>`);
      return;
    }
    draw();
  }

  async function flip(box: HTMLInputElement): Promise<void> {
    const item = items[Number(box.dataset.i)];
    if (!item) return;
    const want = box.checked;
    // Disabling the switch may drop focus; it goes back where it was.
    const hadFocus = document.activeElement === box;
    box.disabled = true;
    try {
      await api.SetStartupEnabled(item.id, want);
    } catch (e) {
      box.checked = !want;
      box.disabled = false;
      if (hadFocus) box.focus();
      showToast(errorText(e), 'err');
      return;
    }
    item.enabled = want;
    showToast(`${item.name} ${want ? 'enabled' : 'disabled'}`);
    draw();
    if (hadFocus) list.querySelector<HTMLElement>(`[data-i="${items.indexOf(item)}"]`)?.focus();
  }

  list.addEventListener('change', (ev) => {
    const box = ev.target;
    if (box instanceof HTMLInputElement && box.dataset.i !== undefined) void flip(box);
  });

  void otherAccountNotice().then((n) => render(notice, n));
  void load();
};
