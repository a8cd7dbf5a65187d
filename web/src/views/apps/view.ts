// Every installed program, filtered and sorted here, with its own uninstaller
// one at a time.
import { api } from '../../api';
import { errorText, formatBytes } from '../../format';
import { Fragment, html, render } from '../../html';
import { Requests } from '../../requests';
import { matchesFilter } from '../../rules';
import { showToast } from '../../toast';
import type { InstalledApp } from '../../types/generated';
import { ask } from '../../ui';
import type { ViewBuilder } from '../../view';
import { buttonContent, disabledIf, scrollTable } from '../../widgets';
import { sortApps, type AppSort } from './rules';

const kUninstalling = 'Uninstalling…';

// ---- state

interface State {
  apps: InstalledApp[] | null;
  // The program whose uninstaller runs; while one runs, every Uninstall rests.
  uninstalling: string | null;
}

// ---- renderers

function countText(apps: readonly InstalledApp[]): string {
  const total = apps.reduce((s, a) => s + (a.size || 0), 0);
  return `${apps.length} programs · ${formatBytes(total)} counted`;
}

function appRow(a: InstalledApp, uninstalling: string | null): Fragment {
  return html`<tr>
    <td class="ap-name"><div><b>${a.name}</b>${a.shared && html` <span class="tag warn" title="Windows or other programs may depend on this">shared</span>`}</div>
      <div class="small muted">${a.publisher}${a.version && html`<span class="ap-inline-version">${a.publisher && ' · '}version ${a.version}</span>`}</div></td>
    <td class="muted ap-version">${a.version}</td>
    <td class="muted dk-nowrap">${a.installDate || '—'}</td>
    <td class="dk-nowrap">${a.size > 0 ? formatBytes(a.size) : html`<span class="muted">unknown</span>`}</td>
    <td class="dk-act"><button type="button" class="btn small" data-uninstall="${a.id}" aria-label="${uninstalling === a.id ? 'Uninstalling' : 'Uninstall'} ${a.name}"${disabledIf(uninstalling !== null)}>${buttonContent(uninstalling === a.id && kUninstalling, 'Uninstall')}</button></td>
  </tr>`;
}

function appTable(shown: readonly InstalledApp[], uninstalling: string | null): Fragment {
  if (shown.length === 0) return html`<p class="muted">No matching programs.</p>`;
  return scrollTable(html`<table class="table ap-table">
    <thead><tr><th scope="col">Program</th><th scope="col" class="ap-version">Version</th><th scope="col">Installed</th><th scope="col">Size</th><th scope="col"><span class="sr-only">Action</span></th></tr></thead>
    <tbody>${shown.map((a) => appRow(a, uninstalling))}</tbody>
  </table>`);
}

const reading = html`<p class="muted"><span class="spinner" aria-hidden="true"></span> Reading installed programs…</p>`;

// ---- wiring

export const build: ViewBuilder = (root) => {
  let disposed = false;
  const s: State = { apps: null, uninstalling: null };
  const loads = new Requests();

  render(
    root,
    html`<div class="view-head"><h1>Apps</h1><span class="muted ap-count"></span><button type="button" class="btn dk-end" data-rescan>Rescan</button></div>
      <p class="small muted intro">Every program Windows lists as installed. Uninstall opens the program's own uninstaller, so you see and confirm what is removed. Items marked <span class="tag warn">shared</span> may be needed by other programs.</p>
      <div class="toolbar">
        <input type="search" class="dk-grow" placeholder="Filter by name or publisher" aria-label="Filter apps" data-filter>
        <span class="muted">Sort by</span>
        <select class="select" aria-label="Sort apps" data-sort>
          <option value="size" selected>Size</option>
          <option value="name">Name</option>
          <option value="date">Install date (newest)</option>
        </select>
      </div>
      <div class="ap-body"></div>`,
  );
  const count = root.querySelector<HTMLElement>('.ap-count')!;
  const filter = root.querySelector<HTMLInputElement>('[data-filter]')!;
  const sort = root.querySelector<HTMLSelectElement>('[data-sort]')!;
  const body = root.querySelector<HTMLElement>('.ap-body')!;

  async function reload(): Promise<void> {
    const ticket = loads.start();
    render(body, reading);
    try {
      const list = (await api.ListApps()) ?? [];
      if (disposed || !ticket.newest()) return;
      s.apps = list;
      draw();
    } catch (e) {
      if (disposed || !ticket.newest()) return;
      render(body, html`<p class="error">${errorText(e)}</p>`);
    }
  }

  function draw(): void {
    if (!s.apps) return;
    count.textContent = countText(s.apps);
    const shown = sortApps(
      s.apps.filter((a) => matchesFilter(a.name, a.publisher, filter.value)),
      sort.value as AppSort,
    );
    render(body, appTable(shown, s.uninstalling));
  }

  async function uninstall(a: InstalledApp): Promise<void> {
    if (s.uninstalling !== null) return;
    let question = `Uninstall ${a.name}? Its own uninstaller will open and ask you to confirm.`;
    if (a.shared) question += '\nThis looks like a shared component. Other programs may stop working if you remove it.';
    if (!ask(question)) return;
    s.uninstalling = a.id;
    draw();
    try {
      await api.UninstallApp(a.id);
      showToast(`${a.name}: uninstaller finished`);
    } catch (e) {
      showToast(errorText(e), 'err');
    }
    s.uninstalling = null;
    if (!disposed) void reload();
  }

  root.querySelector<HTMLButtonElement>('[data-rescan]')!.addEventListener('click', () => {
    if (s.uninstalling === null) void reload();
  });
  filter.addEventListener('input', draw);
  sort.addEventListener('change', draw);
  body.addEventListener('click', (ev) => {
    const button = (ev.target as HTMLElement).closest<HTMLButtonElement>('button[data-uninstall]');
    if (!button || button.disabled) return;
    const a = s.apps?.find((x) => x.id === button.dataset.uninstall);
    if (a) void uninstall(a);
  });

  void reload();

  return () => {
    disposed = true;
  };
};
