// Older versions installed beside a newer one, each removed through its own
// uninstaller.
import { api } from '../../api';
import { errorText, formatBytes } from '../../format';
import { Fragment, html, render } from '../../html';
import { Requests } from '../../requests';
import { showToast } from '../../toast';
import type { OldVersion } from '../../types/generated';
import { ask } from '../../ui';
import type { ViewBuilder } from '../../view';
import { buttonContent, disabledIf, scrollTable } from '../../widgets';
import { oldVersionsTotals } from './rules';

const kUninstalling = 'Uninstalling…';

// ---- state

interface State {
  list: OldVersion[];
  // Versions whose uninstaller runs; only their own buttons rest, through
  // every redraw (a Rescan among them).
  uninstalling: Set<string>;
}

// ---- renderers

function oldRow(o: OldVersion, i: number, busy: boolean): Fragment {
  return html`<tr>
    <td><b>${o.name}</b><div class="small muted">${o.publisher} · version ${o.version}</div></td>
    <td class="muted">${o.newer}</td>
    <td class="dk-nowrap">${o.size > 0 ? formatBytes(o.size) : '—'}</td>
    <td class="dk-act"><button type="button" class="btn small" data-uninstall="${i}" aria-label="${busy ? 'Uninstalling' : 'Uninstall'} ${o.name} ${o.version}"${disabledIf(busy)}>${buttonContent(busy && kUninstalling, 'Uninstall')}</button></td>
  </tr>`;
}

function oldTable(s: State): Fragment {
  if (s.list.length === 0) return html`<div class="panel"><p class="dk-ok">No older duplicate versions found.</p></div>`;
  return html`${scrollTable(html`<table class="table ol-table">
      <thead><tr><th scope="col">Older version</th><th scope="col">Replaced by</th><th scope="col">Size</th><th scope="col"><span class="sr-only">Action</span></th></tr></thead>
      <tbody>${s.list.map((o, i) => oldRow(o, i, s.uninstalling.has(o.id)))}</tbody>
    </table>`)}
    <p class="small muted">${oldVersionsTotals(s.list)}</p>`;
}

const checking = html`<p class="muted"><span class="spinner" aria-hidden="true"></span> Checking installed programs…</p>`;

// ---- wiring

export const build: ViewBuilder = (root) => {
  let disposed = false;
  const s: State = { list: [], uninstalling: new Set() };
  const loads = new Requests();

  render(
    root,
    html`<div class="view-head"><h1>Old versions</h1><button type="button" class="btn dk-end" data-rescan>Rescan</button></div>
      <p class="small muted intro">Programs that also have a newer version installed. Removing the old one frees space. Each uninstall opens the program's own uninstaller so you can confirm it. Runtimes, SDKs and Microsoft software are never listed because other programs may need a specific version.</p>
      <div class="ol-body"></div>`,
  );
  const body = root.querySelector<HTMLElement>('.ol-body')!;

  async function reload(): Promise<void> {
    const ticket = loads.start();
    render(body, checking);
    try {
      const found = (await api.ScanOldVersions()) ?? [];
      if (disposed || !ticket.newest()) return;
      s.list = found;
      render(body, oldTable(s));
    } catch (e) {
      if (disposed || !ticket.newest()) return;
      render(body, html`<p class="error">${errorText(e)}</p>`);
    }
  }

  // Draws the busy state into the rows on screen without a new scan.
  function redraw(): void {
    if (body.querySelector('.ol-table')) render(body, oldTable(s));
  }

  async function uninstall(o: OldVersion): Promise<void> {
    if (s.uninstalling.has(o.id)) return;
    if (!ask(`Uninstall ${o.name}?\n${o.newer} stays installed. Its uninstaller will open next.`)) return;
    s.uninstalling.add(o.id);
    redraw();
    try {
      await api.UninstallOldVersion(o.id);
      showToast(`Finished ${o.name}`);
    } catch (e) {
      showToast(errorText(e), 'err');
    }
    s.uninstalling.delete(o.id);
    if (!disposed) void reload();
  }

  root.querySelector<HTMLButtonElement>('[data-rescan]')!.addEventListener('click', () => void reload());
  body.addEventListener('click', (ev) => {
    const button = (ev.target as HTMLElement).closest<HTMLButtonElement>('button[data-uninstall]');
    if (!button || button.disabled) return;
    const o = s.list[Number(button.dataset.uninstall)];
    if (o) void uninstall(o);
  });

  void reload();

  return () => {
    disposed = true;
  };
};
