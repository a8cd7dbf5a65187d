// Older versions installed beside a newer one, each removed through its own
// uninstaller.
import { api } from '../api';
import { oldVersionsTotals } from '../diskrules';
import { errorText, formatBytes } from '../format';
import { Fragment, html, render } from '../html';
import { showToast } from '../toast';
import type { OldVersion } from '../types/disk';
import { ask, withBusy } from '../ui';
import type { ViewBuilder } from '../view';

export const build: ViewBuilder = (root) => {
  let disposed = false;
  let list: OldVersion[] = [];
  let load = 0;

  render(
    root,
    html`<div class="view-head"><h1>Old versions</h1><button type="button" class="btn dk-end" data-rescan>Rescan</button></div>
      <p class="small muted intro">Programs that also have a newer version installed. Removing the old one frees space. Each uninstall opens the program's own uninstaller so you can confirm it. Runtimes, SDKs and Microsoft software are never listed because other programs may need a specific version.</p>
      <div class="ol-body"></div>`,
  );
  const body = root.querySelector<HTMLElement>('.ol-body')!;

  async function reload(): Promise<void> {
    const request = ++load;
    render(body, html`<p class="muted"><span class="spinner" aria-hidden="true"></span> Checking installed programs…</p>`);
    try {
      const found = (await api.ScanOldVersions()) ?? [];
      if (disposed || request !== load) return;
      list = found;
      draw();
    } catch (e) {
      if (disposed || request !== load) return;
      render(body, html`<p class="error">${errorText(e)}</p>`);
    }
  }

  function draw(): void {
    if (list.length === 0) {
      render(body, html`<div class="panel"><p class="dk-ok">No older duplicate versions found.</p></div>`);
      return;
    }
    render(
      body,
      html`<table class="table ol-table">
        <thead><tr><th scope="col">Older version</th><th scope="col">Replaced by</th><th scope="col">Size</th><th scope="col"><span class="sr-only">Action</span></th></tr></thead>
        <tbody>${list.map(row)}</tbody>
      </table>
      <p class="small muted">${oldVersionsTotals(list)}</p>`,
    );
  }

  function row(o: OldVersion, i: number): Fragment {
    return html`<tr>
      <td><b>${o.name}</b><div class="small muted">${o.publisher} · version ${o.version}</div></td>
      <td class="muted">${o.newer}</td>
      <td class="dk-nowrap">${o.size > 0 ? formatBytes(o.size) : '—'}</td>
      <td class="dk-act"><button type="button" class="btn small" data-uninstall="${i}" aria-label="Uninstall ${o.name} ${o.version}">Uninstall</button></td>
    </tr>`;
  }

  async function uninstall(button: HTMLButtonElement, o: OldVersion): Promise<void> {
    if (!ask(`Uninstall ${o.name}?\n${o.newer} stays installed. Its uninstaller will open next.`)) return;
    try {
      await withBusy(button, 'Uninstalling…', () => api.UninstallOldVersion(o.id));
      showToast(`Finished ${o.name}`);
    } catch (e) {
      showToast(errorText(e), 'err');
    }
    if (!disposed) void reload();
  }

  root.querySelector<HTMLButtonElement>('[data-rescan]')!.addEventListener('click', () => void reload());
  body.addEventListener('click', (ev) => {
    const button = (ev.target as HTMLElement).closest<HTMLButtonElement>('button[data-uninstall]');
    if (!button || button.disabled) return;
    const o = list[Number(button.dataset.uninstall)];
    if (o) void uninstall(button, o);
  });

  void reload();

  return () => {
    disposed = true;
  };
};
