// The recent history of a polled figure, kept by the page while a view is
// open, and its small line drawing. Pure: no DOM.
import { Fragment, html } from './html';

export const kHistoryMs = 5 * 60 * 1000;

export interface Sample {
  at: number; // milliseconds
  value: number;
}

// The samples with a new one added and those older than the window dropped.
export function remember(samples: readonly Sample[], value: number, at: number, windowMs = kHistoryMs): Sample[] {
  if (!Number.isFinite(value)) return [...samples];
  return [...samples.filter((s) => at - s.at < windowMs), { at, value }];
}

// The points of a line through the samples in a box of width by height, the
// window's start at the left and `at` at the right; values from 0 to `max`.
export function linePoints(samples: readonly Sample[], at: number, width: number, height: number, max = 100, windowMs = kHistoryMs): string {
  return samples
    .map((s) => {
      const x = width - ((at - s.at) / windowMs) * width;
      const y = height - (Math.min(max, Math.max(0, s.value)) / max) * height;
      return `${x.toFixed(1)},${y.toFixed(1)}`;
    })
    .join(' ');
}

// The drawing, with its lowest and highest values in words for a screen reader.
export function sparkline(samples: readonly Sample[], at: number, label: string, width = 160, height = 32, unit = '%'): Fragment {
  if (samples.length < 2) return html`<div class="spark spark-empty" aria-hidden="true"></div>`;
  const values = samples.map((s) => s.value);
  const low = Math.round(Math.min(...values));
  const high = Math.round(Math.max(...values));
  return html`<div class="spark"><svg viewBox="0 0 ${width} ${height}" width="${width}" height="${height}" preserveAspectRatio="none" aria-hidden="true" focusable="false">
      <polyline points="${linePoints(samples, at, width, height)}"></polyline>
    </svg><span class="sr-only">${label} over the last ${Math.round(kHistoryMs / 60000)} minutes: from ${low}${unit} to ${high}${unit}</span></div>`;
}
