// Measures the cleanup targets and deletes the ones the user ticks.
import { api } from '../api';
import { errorText, formatBytes, groupDigits } from '../format';
import { Fragment, html, render } from '../html';
import { showToast } from '../toast';
import type { CleanResult, TargetReport } from '../types/cleanup';
import { ask, otherAccountNotice, withBusy } from '../ui';
import type { ViewBuilder } from '../view';

const kRecycleBin = 'recycle-bin';

// What a clean did, in one line: the freed size, then the files left in use
// and the targets that failed when there are any.
function summary(results: readonly CleanResult[]): { text: string; failed: boolean } {
  let freed = 0;
  let skipped = 0;
  let failed = 0;
  for (const r of results) {
    freed += r.freedBytes || 0;
    skipped += r.skipped || 0;
    if (r.error) failed++;
  }
  let text = `Freed ${formatBytes(freed)}`;
  if (skipped !== 0) text += ` · ${skipped} files in use were skipped`;
  if (failed > 0) text += ` · ${failed} failed`;
  return { text, failed: failed > 0 };
}

export const build: ViewBuilder = (root) => {
  let targets: TargetReport[] = [];
  // Insertion order is the order ids go to the back end.
  const selected = new Set<string>();
  let cleaning = false;
  // Only the newest scan may draw, so a slow answer cannot replace a newer one.
  let scanNumber = 0;

  render(
    root,
    html`<div class="view-head"><h1>Cleanup</h1><button type="button" class="btn head-action" data-act="scan">Scan again</button></div>
      <div class="account-notice"></div>
      <div class="cl-body"><p class="muted">Scanning…</p></div>`,
  );
  const notice = root.querySelector<HTMLElement>('.account-notice')!;
  const body = root.querySelector<HTMLElement>('.cl-body')!;

  function targetRow(t: TargetReport): Fragment {
    const on = t.available && selected.has(t.id);
    return html`<label class="cl-row${t.available ? '' : ' off'}">
      <input type="checkbox" data-id="${t.id}"${on ? html` checked` : ''}${t.available ? '' : html` disabled`}>
      <span class="cl-main">
        <span class="cl-name"><b>${t.name}</b>${t.requiresAdmin ? html` <span class="tag">admin</span>` : ''}</span>
        <span class="cl-desc muted">${t.description}</span>
        ${t.error ? html`<span class="cl-err small ${t.available ? 'error' : 'muted'}">${t.error}</span>` : ''}
      </span>
      <span class="cl-size">
        <b>${t.available ? formatBytes(t.bytes) : '—'}</b>
        <span class="muted small">${t.available ? `${groupDigits(t.files)} items` : ''}</span>
      </span>
    </label>`;
  }

  function draw(): void {
    render(
      body,
      html`<div class="panel cl-list">
          ${targets.length === 0 ? html`<p class="muted">Nothing to measure.</p>` : targets.map(targetRow)}
        </div>
        <div class="cl-bar">
          <span>Selected: <b class="cl-total"></b></span>
          <button type="button" class="btn primary" data-act="clean">Clean selected</button>
        </div>`,
    );
    updateBar();
  }

  function selectedBytes(): number {
    let sum = 0;
    for (const t of targets) if (selected.has(t.id)) sum += t.bytes || 0;
    return sum;
  }

  function updateBar(): void {
    const total = body.querySelector<HTMLElement>('.cl-total');
    const button = body.querySelector<HTMLButtonElement>('[data-act="clean"]');
    if (total) total.textContent = formatBytes(selectedBytes());
    if (button && !cleaning) button.disabled = selected.size === 0;
  }

  async function scan(): Promise<void> {
    const mine = ++scanNumber;
    render(body, html`<p class="muted cl-scanning"><span class="spinner" aria-hidden="true"></span>Scanning…</p>`);
    let found: TargetReport[];
    try {
      found = (await api.ScanCleanup()) ?? [];
    } catch (e) {
      if (mine === scanNumber) render(body, html`<p class="error">${errorText(e)}</p>`);
      return;
    }
    if (mine !== scanNumber) return;
    targets = found;
    selected.clear();
    for (const t of targets) {
      if (t.available && t.bytes > 0 && t.id !== kRecycleBin) selected.add(t.id);
    }
    draw();
  }

  async function clean(button: HTMLButtonElement): Promise<void> {
    const ids = [...selected];
    if (ids.length === 0) return;
    if (ids.includes(kRecycleBin) && !ask("Empty the Recycle Bin? Those files can't be recovered.")) return;
    let results: CleanResult[];
    cleaning = true;
    try {
      results = (await withBusy(button, 'Cleaning…', () => api.RunCleanup(ids))) ?? [];
    } catch (e) {
      showToast(errorText(e), 'err');
      return;
    } finally {
      cleaning = false;
      updateBar();
    }
    const { text, failed } = summary(results);
    showToast(text, failed ? 'err' : 'ok');
    await scan();
  }

  body.addEventListener('change', (ev) => {
    const box = ev.target;
    if (!(box instanceof HTMLInputElement) || !box.dataset.id) return;
    if (box.checked) selected.add(box.dataset.id);
    else selected.delete(box.dataset.id);
    updateBar();
  });
  root.addEventListener('click', (ev) => {
    const target = (ev.target as Element).closest<HTMLButtonElement>('button[data-act]');
    if (!target) return;
    if (target.dataset.act === 'scan') void scan();
    else if (target.dataset.act === 'clean' && !cleaning) void clean(target);
  });

  void otherAccountNotice().then((n) => render(notice, n));
  void scan();
};
