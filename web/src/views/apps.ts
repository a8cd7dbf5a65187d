// Every installed program, filtered and sorted here, with its own uninstaller
// one at a time.
import { api } from '../api';
import { matchesFilter, sortApps, type AppSort } from '../diskrules';
import { errorText, formatBytes } from '../format';
import { Fragment, html, render } from '../html';
import { showToast } from '../toast';
import type { InstalledApp } from '../types/disk';
import { ask } from '../ui';
import type { ViewBuilder } from '../view';

export const build: ViewBuilder = (root) => {
  let disposed = false;
  let apps: InstalledApp[] | null = null;
  let uninstalling = false;
  let load = 0;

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
    const request = ++load;
    render(body, html`<p class="muted"><span class="spinner" aria-hidden="true"></span> Reading installed programs…</p>`);
    try {
      const list = (await api.ListApps()) ?? [];
      if (disposed || request !== load) return;
      apps = list;
      draw();
    } catch (e) {
      if (disposed || request !== load) return;
      render(body, html`<p class="error">${errorText(e)}</p>`);
    }
  }

  function draw(): void {
    if (!apps) return;
    const total = apps.reduce((s, a) => s + (a.size || 0), 0);
    count.textContent = `${apps.length} programs · ${formatBytes(total)} counted`;
    const shown = sortApps(
      apps.filter((a) => matchesFilter(a.name, a.publisher, filter.value)),
      sort.value as AppSort,
    );
    if (shown.length === 0) {
      render(body, html`<p class="muted">No matching programs.</p>`);
      return;
    }
    render(
      body,
      html`<table class="table ap-table">
        <thead><tr><th scope="col">Program</th><th scope="col" class="ap-version">Version</th><th scope="col">Installed</th><th scope="col">Size</th><th scope="col"><span class="sr-only">Action</span></th></tr></thead>
        <tbody>${shown.map(row)}</tbody>
      </table>`,
    );
  }

  function row(a: InstalledApp): Fragment {
    return html`<tr>
      <td class="ap-name"><div><b>${a.name}</b>${a.shared && html` <span class="tag warn" title="Windows or other programs may depend on this">shared</span>`}</div>
        <div class="small muted">${a.publisher}${a.version && html`<span class="ap-inline-version">${a.publisher && ' · '}version ${a.version}</span>`}</div></td>
      <td class="muted ap-version">${a.version}</td>
      <td class="muted dk-nowrap">${a.installDate || '—'}</td>
      <td class="dk-nowrap">${a.size > 0 ? formatBytes(a.size) : html`<span class="muted">unknown</span>`}</td>
      <td class="dk-act"><button type="button" class="btn small" data-uninstall="${a.id}" aria-label="Uninstall ${a.name}"${uninstalling ? html` disabled` : ''}>Uninstall</button></td>
    </tr>`;
  }

  async function uninstall(a: InstalledApp): Promise<void> {
    if (uninstalling) return;
    let question = `Uninstall ${a.name}? Its own uninstaller will open and ask you to confirm.`;
    if (a.shared) question += '\nThis looks like a shared component. Other programs may stop working if you remove it.';
    if (!ask(question)) return;
    uninstalling = true;
    draw();
    try {
      await api.UninstallApp(a.id);
      showToast(`${a.name}: uninstaller finished`);
    } catch (e) {
      showToast(errorText(e), 'err');
    }
    uninstalling = false;
    if (!disposed) void reload();
  }

  root.querySelector<HTMLButtonElement>('[data-rescan]')!.addEventListener('click', () => {
    if (!uninstalling) void reload();
  });
  filter.addEventListener('input', draw);
  sort.addEventListener('change', draw);
  body.addEventListener('click', (ev) => {
    const button = (ev.target as HTMLElement).closest<HTMLButtonElement>('button[data-uninstall]');
    if (!button || button.disabled) return;
    const a = apps?.find((x) => x.id === button.dataset.uninstall);
    if (a) void uninstall(a);
  });

  void reload();

  return () => {
    disposed = true;
  };
};
