// Big programs moved to another drive behind a link, moved back, and the
// leftover copies of moves that did not finish. One action at a time.
import { api, subscribe } from '../api';
import { chooseDestination, matchesFilter, stageText } from '../diskrules';
import { errorText, formatBytes } from '../format';
import { Fragment, html, render } from '../html';
import { showToast } from '../toast';
import type { Install, Leftover, MoveProgress, MoveResult } from '../types/disk';
import { ask } from '../ui';
import type { ViewBuilder } from '../view';

interface Drive {
  mount: string;
  free: number;
  total: number;
}

export const build: ViewBuilder = (root) => {
  let disposed = false;
  let drives: Drive[] = [];
  let installs: Install[] | null = null;
  let leftovers: Leftover[] = [];
  let destination = '';
  let running = false;
  let load = 0;

  render(
    root,
    html`<div class="view-head"><h1>Move apps</h1><button type="button" class="btn dk-end" data-rescan>Rescan</button></div>
      <p class="small muted intro">Move big programs and games to another drive to free up space. The original location becomes a link, so shortcuts and updates keep working. Close the program first. Moves can be undone with "Move back".</p>
      <div class="toolbar">
        <label class="muted" for="mv-dest">Move to</label>
        <select class="select" id="mv-dest" data-dest></select>
        <input type="search" class="dk-grow" placeholder="Filter by name or publisher" aria-label="Filter programs" data-filter>
        <span class="small muted mv-admin"></span>
      </div>
      <div class="mv-leftovers"></div>
      <div class="mv-progress"></div>
      <div class="mv-body"></div>`,
  );
  const dest = root.querySelector<HTMLSelectElement>('[data-dest]')!;
  const filter = root.querySelector<HTMLInputElement>('[data-filter]')!;
  const adminNote = root.querySelector<HTMLElement>('.mv-admin')!;
  const leftoverArea = root.querySelector<HTMLElement>('.mv-leftovers')!;
  const progressArea = root.querySelector<HTMLElement>('.mv-progress')!;
  const body = root.querySelector<HTMLElement>('.mv-body')!;

  const unsubscribe = subscribe('move:progress', (p: MoveProgress) => {
    if (disposed || !p) return;
    render(
      progressArea,
      html`<div class="panel mv-running">
        <div class="mv-progress-top"><b>${p.name}</b><span>${stageText(p.stage, p.percent)}</span></div>
        <div class="bar" aria-hidden="true"><i data-w="${Math.min(100, Math.max(0, p.percent || 0)).toFixed(1)}"></i></div>
      </div>`,
    );
  });

  async function reload(): Promise<void> {
    const request = ++load;
    render(body, html`<p class="muted"><span class="spinner" aria-hidden="true"></span> Looking for installed programs…</p>`);
    let answers: Awaited<ReturnType<typeof fetchAll>>;
    try {
      answers = await fetchAll();
    } catch (e) {
      if (disposed || request !== load) return;
      render(body, html`<p class="error">${errorText(e)}</p>`);
      return;
    }
    if (disposed || request !== load) return;
    const [overview, list, left] = answers;
    drives = (overview?.system?.disks ?? []).map((d) => ({ mount: d.mount, free: d.free, total: d.total }));
    installs = list ?? [];
    leftovers = left ?? [];
    fillDestinations();
    draw();
  }

  function fetchAll() {
    return Promise.all([api.GetOverview(), api.ScanInstalls(), api.ScanLeftovers()]);
  }

  function fillDestinations(): void {
    destination = chooseDestination(drives, destination);
    render(
      dest,
      html`${drives.map(
        (d) => html`<option value="${d.mount}"${d.mount === destination ? html` selected` : ''}>${d.mount} · ${formatBytes(d.free)} free</option>`,
      )}`,
    );
    dest.value = destination;
  }

  function draw(): void {
    if (!installs) return;
    if (drives.length < 2) {
      render(leftoverArea, html``);
      render(
        body,
        html`<div class="panel"><p>Only one drive with a drive letter was found. Connect a second drive, or give an existing partition a letter in Disk Management, to move programs.</p></div>`,
      );
      return;
    }
    render(leftoverArea, leftoverPanel());
    const shown = installs.filter((i) => matchesFilter(i.name, i.publisher, filter.value));
    if (shown.length === 0) {
      render(body, html`<p class="muted">No large programs found.</p>`);
      return;
    }
    render(
      body,
      html`<table class="table mv-table">
        <thead><tr><th scope="col">Program</th><th scope="col" class="mv-drive">Drive</th><th scope="col">Size</th><th scope="col"><span class="sr-only">Action</span></th></tr></thead>
        <tbody>${shown.map((i) => row(i, installs!.indexOf(i)))}</tbody>
      </table>`,
    );
  }

  function leftoverPanel(): Fragment {
    if (leftovers.length === 0) return html``;
    const total = leftovers.reduce((s, l) => s + (l.size || 0), 0);
    return html`<section class="panel mv-left" aria-label="Leftover copies">
      <div class="notice warn"><b>Leftover copies (${formatBytes(total)})</b><br>These folders were left on another drive by a move that didn't finish or was undone. No installed program uses them, so they are safe to delete. Deleting one before retrying the move avoids having the program in two places.</div>
      <table class="table mv-left-table">
        <thead><tr><th scope="col">Folder</th><th scope="col">Size</th><th scope="col"><span class="sr-only">Action</span></th></tr></thead>
        <tbody>${leftovers.map(
          (l, i) => html`<tr>
            <td class="path" title="${l.path}">${l.path}</td>
            <td class="dk-nowrap">${formatBytes(l.size)}</td>
            <td class="dk-act"><button type="button" class="btn small" data-delete="${i}" aria-label="Delete ${l.path}"${running ? html` disabled` : ''}>Delete</button></td>
          </tr>`,
        )}</tbody>
      </table>
    </section>`;
  }

  function row(i: Install, index: number): Fragment {
    const moved = i.movedTo !== '' && i.movedTo !== undefined && i.movedTo !== null;
    const movedDrive = moved ? i.movedTo.slice(0, 2) : '';
    const tag = moved
      ? i.broken
        ? html` <span class="tag warn">target missing</span>`
        : html` <span class="tag">moved to ${movedDrive}</span>`
      : '';
    return html`<tr>
      <td class="mv-name"><div><b>${i.name}</b>${tag}</div>
        <div class="small muted path" title="${i.path}">${i.publisher && html`${i.publisher} · `}${i.path}</div></td>
      <td class="muted mv-drive">${i.drive}</td>
      <td class="dk-nowrap">${formatBytes(i.size)}</td>
      <td class="dk-act">${actionCell(i, index, movedDrive)}</td>
    </tr>`;
  }

  function actionCell(i: Install, index: number, movedDrive: string): Fragment {
    const disabled = running ? html` disabled` : '';
    if (i.broken) {
      return html`<span class="muted small">Drive ${movedDrive} is missing. Reconnect it to use or move back.</span>`;
    }
    if (i.movedTo) {
      return html`<button type="button" class="btn small" data-back="${index}"${disabled}><span>Move<span class="sr-only"> ${i.name}</span> back</span></button>`;
    }
    if (i.movable) {
      if (!destination || i.drive.toLowerCase() === destination.toLowerCase()) {
        return html`<span class="muted small">Already on this drive</span>`;
      }
      return html`<button type="button" class="btn small primary" data-move="${index}"${disabled}><span>Move<span class="sr-only"> ${i.name}</span> to ${destination}</span></button>`;
    }
    return html`<span class="muted small">${i.reason}</span>`;
  }

  async function run(label: string, action: () => Promise<MoveResult>): Promise<void> {
    running = true;
    draw();
    render(progressArea, html``);
    try {
      const result = await action();
      const warning = result?.warning ?? '';
      let message = `${label}: freed ${formatBytes(result?.bytes ?? 0)}`;
      if (warning) message += `. ${warning}`;
      showToast(message, warning ? 'err' : 'ok');
    } catch (e) {
      showToast(errorText(e), 'err');
    }
    running = false;
    render(progressArea, html``);
    if (!disposed) void reload();
  }

  async function deleteLeftover(l: Leftover): Promise<void> {
    if (!ask(`Permanently delete ${l.path} (${formatBytes(l.size)})? This can't be undone.`)) return;
    running = true;
    draw();
    try {
      await api.DeleteLeftover(l.path);
      showToast(`Deleted ${l.path}`);
    } catch (e) {
      showToast(errorText(e), 'err');
    }
    running = false;
    if (!disposed) void reload();
  }

  function moveOut(i: Install): void {
    const to = destination;
    const question =
      `Move ${i.name} (${formatBytes(i.size)}) to ${to}?\n` +
      'Make sure it is closed. Keep the destination drive connected while you use it. This can take several minutes, and you can move it back later.';
    if (!ask(question)) return;
    void run(`Moved ${i.name}`, () => api.MoveInstall(i.path, to));
  }

  function moveBack(i: Install): void {
    if (!ask(`Move ${i.name} back to ${i.drive}? Make sure it is closed.`)) return;
    void run(`Moved back ${i.name}`, () => api.MoveInstallBack(i.path));
  }

  root.querySelector<HTMLButtonElement>('[data-rescan]')!.addEventListener('click', () => {
    if (!running) void reload();
  });
  dest.addEventListener('change', () => {
    destination = dest.value;
    draw();
  });
  filter.addEventListener('input', draw);
  root.addEventListener('click', (ev) => {
    const button = (ev.target as HTMLElement).closest<HTMLButtonElement>('button');
    if (!button || running) return;
    if (button.dataset.delete !== undefined) {
      const l = leftovers[Number(button.dataset.delete)];
      if (l) void deleteLeftover(l);
    } else if (button.dataset.move !== undefined) {
      const i = installs?.[Number(button.dataset.move)];
      if (i) moveOut(i);
    } else if (button.dataset.back !== undefined) {
      const i = installs?.[Number(button.dataset.back)];
      if (i) moveBack(i);
    }
  });

  void (async () => {
    try {
      const admin = await api.IsAdmin();
      if (!disposed && admin === false) adminNote.textContent = 'Programs in Program Files need the app to run as administrator.';
    } catch {
      // the note stays empty
    }
  })();
  void reload();

  return () => {
    disposed = true;
    unsubscribe();
  };
};
