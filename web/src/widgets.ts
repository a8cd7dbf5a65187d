// Small pieces of markup shared by the views. Pure: they only build fragments.
import { formatBytes } from './format';
import { Fragment, html, join, type Value } from './html';
import type { Disk, Process } from './types/generated';

// A thin bar filled to `percent` (clamped to 0..100): accent below 75, honey
// from 75, red from 90. Decorative: the number is always shown beside it.
export function usageBar(percent: number): Fragment {
  const p = Number.isFinite(percent) ? percent : 0;
  const fill = Math.min(100, Math.max(0, p));
  const level = p >= 90 ? 'crit' : p >= 75 ? 'warn' : 'ok';
  return html`<div class="bar" aria-hidden="true"><i class="${level}" data-w="${fill.toFixed(1)}"></i></div>`;
}

// The muted line under a process name: what program it belongs to and who made it.
export function relatedLine(p: Pick<Process, 'relatedTo' | 'vendor'>): Fragment {
  const related = p.relatedTo ?? '';
  const vendor = p.vendor ?? '';
  const parts = [related];
  if (vendor !== '' && !related.includes(vendor)) parts.push(vendor);
  const text = join(parts, ' · ');
  if (text.markup === '') return html`<div class="related">Unknown program. Hover for its location.</div>`;
  return html`<div class="related">Related to: ${text}</div>`;
}

// What a button shows while its action runs: a spinner and the busy label.
export function busyContent(label: string): Fragment {
  return html`<span class="spinner" aria-hidden="true"></span>${label}`;
}

// A button's content: busy (when `busy` names the busy label) or its label.
// Views that redraw a running button draw it through this, so the redraw
// keeps it busy.
export function buttonContent(busy: string | false | undefined, label: Value): Fragment {
  return busy ? busyContent(busy) : html`${label}`;
}

// The disabled attribute, when `off`.
export function disabledIf(off: boolean): Fragment {
  return off ? html` disabled` : html``;
}

// A table that scrolls sideways inside its own frame when the window is too
// narrow for its columns.
export function scrollTable(table: Fragment, extraClass = ''): Fragment {
  return html`<div class="table-scroll${extraClass ? ` ${extraClass}` : ''}">${table}</div>`;
}

// The options of a drive list: each drive with how much of it is used.
export function driveOptions(disks: readonly Disk[]): Fragment {
  return html`${disks.map((d) => html`<option value="${d.mount}">${d.mount} · ${formatBytes(d.total - d.free)} used of ${formatBytes(d.total)}</option>`)}`;
}
