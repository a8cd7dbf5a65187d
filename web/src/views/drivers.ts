// Driver updates from Windows Update, installed with a restore point first, and
// the installed drivers grouped by what the hardware does.
import { api, subscribe } from '../api';
import { groupDrivers, installSummary, scanSignature, stepOf, timeAgo, type DriverEntry, type GroupShown } from '../driverrules';
import { errorText } from '../format';
import { Fragment, html, join, render } from '../html';
import { showToast } from '../toast';
import type { DriverScanState, DriverUpdate } from '../types';
import type { Driver, InstallResult } from '../types/drivers';
import { ask, withBusy } from '../ui';
import type { ViewBuilder } from '../view';

const kRefreshMs = 2000;

export const build: ViewBuilder = (root) => {
  let disposed = false;
  let drivers: Driver[] | null = null;
  let updates: DriverUpdate[] = [];
  // Insertion order is the order ids go to the back end.
  const selected = new Set<string>();
  // Ticked by the view once; a user's untick of these is kept.
  const autoTicked = new Set<string>();
  let signature = '';
  // A failed refresh replaced the list; the next answer draws again even when
  // nothing changed.
  let stale = false;
  let installing = false;
  // The state last drawn, to draw again when an installation ends.
  let shown: DriverScanState | null = null;

  render(
    root,
    html`<div class="view-head"><h1>Drivers</h1><span class="small muted dr-status" aria-live="polite"></span><button type="button" class="btn primary head-action" data-act="check">Check now</button></div>
      <p class="small muted intro">Updates come from Windows Update, so they're signed by Microsoft and matched to your hardware. Checked automatically when you open the app.</p>
      <div class="dr-progress" aria-live="polite"></div>
      <div class="dr-updates"></div>
      <div class="section-head dr-installed-head"><h2>Installed</h2><span class="small muted dr-count"></span></div>
      <div class="toolbar dr-toolbar"><input type="search" class="dr-filter" placeholder="Filter by device, class or provider" aria-label="Filter drivers"></div>
      <p class="small muted dr-note">Grouped by what the hardware does. Identical entries are merged (×N), e.g. several USB hubs sharing one driver.</p>
      <div class="dr-groups"><p class="muted">Loading…</p></div>`,
  );
  const status = root.querySelector<HTMLElement>('.dr-status')!;
  const checkButton = root.querySelector<HTMLButtonElement>('[data-act="check"]')!;
  const progressArea = root.querySelector<HTMLElement>('.dr-progress')!;
  const updatesArea = root.querySelector<HTMLElement>('.dr-updates')!;
  const count = root.querySelector<HTMLElement>('.dr-count')!;
  const filter = root.querySelector<HTMLInputElement>('.dr-filter')!;
  const groupsArea = root.querySelector<HTMLElement>('.dr-groups')!;

  // ---- installed drivers

  function entryRow({ driver: d, count: n, unsigned }: DriverEntry): Fragment {
    return html`<tr>
      <td class="dr-device">
        <div class="dr-name"><span>${d.device}</span>${n > 1 ? html`<span class="tag">×${n}</span>` : ''}${unsigned ? html`<span class="tag warn">unsigned</span>` : ''}</div>
        <div class="small muted">${d.class}</div>
      </td>
      <td class="muted">${d.provider}</td>
      <td class="small dr-version" title="${d.version}">${d.version}</td>
      <td class="muted">${d.date}</td>
    </tr>`;
  }

  function groupSection({ group, entries }: GroupShown, open: boolean): Fragment {
    return html`<details class="panel dr-group"${open ? html` open` : ''}>
      <summary><b>${group.name}</b><span class="small muted">${entries.length} · ${group.description}</span></summary>
      <table class="table dr-table">
        <thead><tr><th scope="col">Device</th><th scope="col">Provider</th><th scope="col">Version</th><th scope="col">Date</th></tr></thead>
        <tbody>${entries.map(entryRow)}</tbody>
      </table>
    </details>`;
  }

  function renderGroups(): void {
    if (drivers === null) return;
    const text = filter.value.trim().toLowerCase();
    const groups = groupDrivers(drivers, text);
    const unique = groups.reduce((sum, g) => sum + g.entries.length, 0);
    count.textContent = `(${drivers.length} drivers, ${unique} unique)`;
    render(
      groupsArea,
      groups.length === 0
        ? html`<p class="muted">No matching drivers.</p>`
        : html`${groups.map((g) => groupSection(g, text !== ''))}`,
    );
  }

  async function loadDrivers(): Promise<void> {
    let list: Driver[];
    try {
      list = (await api.ListDrivers()) ?? [];
    } catch (e) {
      if (!disposed) render(groupsArea, html`<p class="error">${errorText(e)}</p>`);
      return;
    }
    if (disposed) return;
    drivers = list;
    renderGroups();
  }

  // ---- updates

  function updateRow(u: DriverUpdate): Fragment {
    const details = join([u.manufacturer, u.class, u.date], ' · ');
    return html`<label class="dr-row${u.needsEula ? ' off' : ''}">
      <input type="checkbox" data-id="${u.id}"${selected.has(u.id) ? html` checked` : ''}${u.needsEula ? html` disabled` : ''}>
      <span class="dr-main">
        <b>${u.title}</b>
        ${details.markup !== '' ? html`<span class="small muted">${details}</span>` : ''}
        ${u.needsEula ? html`<span class="small muted">Has licence terms to accept: install it from Windows Update.</span>` : ''}
      </span>
    </label>`;
  }

  function installButton(): HTMLButtonElement | null {
    return updatesArea.querySelector<HTMLButtonElement>('[data-act="install"]');
  }

  function updateButton(): void {
    const button = installButton();
    if (button && !installing) button.disabled = selected.size === 0;
  }

  function renderUpdates(state: DriverScanState): void {
    // A redraw must not drop keyboard focus from the row the user is on.
    const focused = document.activeElement instanceof HTMLElement && updatesArea.contains(document.activeElement)
      ? document.activeElement.dataset.id ?? document.activeElement.dataset.act
      : undefined;
    if (state.checking) status.textContent = 'Checking Windows Update…';
    else if (state.checkedAt !== 0) status.textContent = `Last checked ${timeAgo(state.checkedAt)}`;
    else status.textContent = 'Not checked yet';
    checkButton.disabled = state.checking;

    if (state.checking && state.checkedAt === 0) {
      render(updatesArea, html`<div class="panel dr-asking"><span class="spinner" aria-hidden="true"></span>Asking Windows Update. This can take a minute or two…</div>`);
    } else if (state.error && state.checkedAt === 0) {
      render(updatesArea, html`<div class="panel"><p class="error">${state.error}</p></div>`);
    } else if (updates.length === 0) {
      render(updatesArea, html`<div class="panel"><p class="dr-ok">Your drivers are up to date with Windows Update.</p></div>`);
    } else {
      const n = updates.length;
      const busy = installing ? html`<span class="spinner" aria-hidden="true"></span>Downloading and installing…` : 'Install selected';
      render(
        updatesArea,
        html`<div class="panel dr-list">
          ${updates.map(updateRow)}
          <div class="dr-bar">
            <span>${n === 1 ? `${n} update available` : `${n} updates available`}</span>
            <button type="button" class="btn primary" data-act="install"${installing || selected.size === 0 ? html` disabled` : ''}>${busy}</button>
          </div>
        </div>`,
      );
    }
    if (focused) {
      const again = Array.from(updatesArea.querySelectorAll<HTMLElement>('[data-id], [data-act]')).find(
        (el) => (el.dataset.id ?? el.dataset.act) === focused,
      );
      again?.focus();
    }
  }

  async function refresh(force: boolean): Promise<void> {
    let state: DriverScanState;
    try {
      state = force || signature === '' ? await api.StartDriverScan(force) : await api.DriverScanState();
    } catch (e) {
      if (disposed) return;
      stale = true;
      render(updatesArea, html`<div class="panel"><p class="error">${errorText(e)}</p></div>`);
      return;
    }
    if (disposed || !state) return;
    const offered = state.updates ?? [];
    const next = scanSignature(state);
    if (next === signature && !stale) return;
    signature = next;
    stale = false;
    updates = offered;
    const ids = new Set(offered.map((u) => u.id));
    for (const id of [...selected]) if (!ids.has(id)) selected.delete(id);
    if (!state.checking) {
      for (const u of offered) {
        if (u.needsEula || autoTicked.has(u.id)) continue;
        selected.add(u.id);
        autoTicked.add(u.id);
      }
    }
    shown = state;
    renderUpdates(state);
  }

  // ---- installation

  function showProgress(stage: string, n: number): void {
    const { step, text } = stepOf(stage);
    render(
      progressArea,
      html`<div class="panel dr-running">
        <div class="dr-progress-top"><b>${n === 1 ? `${n} driver update` : `${n} driver updates`}</b><span class="muted">Step ${step} of 3: ${text}</span></div>
        <div class="bar dr-steps" aria-hidden="true"><i data-w="${((step * 100) / 3).toFixed(1)}"></i></div>
        <p class="small muted">Keep the app open. This can take several minutes.</p>
      </div>`,
    );
  }

  async function install(button: HTMLButtonElement): Promise<void> {
    const ids = [...selected];
    if (ids.length === 0) return;
    installing = true;
    let result: InstallResult;
    try {
      let metered = false;
      try {
        metered = (await api.NetworkMetered()) === true;
      } catch {
        metered = false;
      }
      if (disposed) return;
      const question =
        (metered ? 'This connection is metered, so the download may use part of your data allowance.\n' : '') +
        `Install ${ids.length} driver update(s)? Devices may briefly disconnect while they install. A System Restore point is made first if Windows allows it, and this can take several minutes.`;
      if (!ask(question)) return;
      showProgress('restore', ids.length);
      try {
        result = await withBusy(button, 'Downloading and installing…', () => api.InstallDriverUpdates(ids));
      } catch (e) {
        if (!disposed) render(progressArea, html``);
        showToast(errorText(e), 'err');
        return;
      }
    } finally {
      installing = false;
      // A redraw during the installation made a busy button of its own.
      if (!disposed && shown && installButton() !== button) renderUpdates(shown);
      else updateButton();
    }
    // The outcome is told even when the view was left meanwhile.
    const { text, level } = installSummary(result);
    showToast(text, level);
    if (disposed) return;
    render(progressArea, html``);
    selected.clear();
    updateButton();
    signature = '';
    void refresh(false);
    void loadDrivers();
  }

  // ---- wiring

  const unsubscribe = subscribe('drivers:progress', (p) => {
    if (!disposed && p) showProgress(p.stage, p.count);
  });

  updatesArea.addEventListener('change', (ev) => {
    const box = ev.target;
    if (!(box instanceof HTMLInputElement) || !box.dataset.id) return;
    if (box.checked) selected.add(box.dataset.id);
    else selected.delete(box.dataset.id);
    updateButton();
  });
  root.addEventListener('click', (ev) => {
    const target = (ev.target as Element).closest<HTMLButtonElement>('button[data-act]');
    if (!target) return;
    if (target.dataset.act === 'check') void refresh(true);
    else if (target.dataset.act === 'install' && !installing) void install(target);
  });
  filter.addEventListener('input', renderGroups);

  void loadDrivers();
  void refresh(false);
  const timer = window.setInterval(() => void refresh(false), kRefreshMs);

  return () => {
    disposed = true;
    window.clearInterval(timer);
    unsubscribe();
  };
};
