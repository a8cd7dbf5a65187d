// The one way markup is made: `html` escapes every interpolated value unless it
// is itself a Fragment made by `html`, so back-end text can never become markup.
// Attributes must be quoted for the escaping to hold.

export class Fragment {
  constructor(readonly markup: string) {}
  toString(): string {
    return this.markup;
  }
}

// false, null and undefined print nothing, so `${cond && html`...`}` reads well;
// arrays are joined without a separator.
export type Value = Fragment | string | number | boolean | null | undefined | readonly Value[];

export function escapeHtml(v: unknown): string {
  if (v === null || v === undefined) return '';
  return String(v)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

function piece(v: Value): string {
  if (v instanceof Fragment) return v.markup;
  if (Array.isArray(v)) return v.map(piece).join('');
  if (v === false) return '';
  return escapeHtml(v);
}

export function html(strings: TemplateStringsArray, ...values: Value[]): Fragment {
  let out = strings[0];
  for (let i = 0; i < values.length; i++) out += piece(values[i]) + strings[i + 1];
  return new Fragment(out);
}

// Fragments joined with a separator, which is escaped like any other value.
export function join(parts: readonly Value[], separator: Value): Fragment {
  const sep = piece(separator);
  return new Fragment(parts.map(piece).filter((s) => s !== '').join(sep));
}

// Replaces the content of `target`. Bars carry their width in data-w because
// the content policy forbids style attributes; a bar that was already shown at
// the same place eases from its old width to the new one.
export function render(target: Element, fragment: Fragment): void {
  const before = Array.from(target.querySelectorAll<HTMLElement>('[data-w]'), (el) => el.style.width);
  target.innerHTML = fragment.markup;
  const bars = Array.from(target.querySelectorAll<HTMLElement>('[data-w]'));
  const widths = bars.map((el) => `${el.dataset.w}%`);
  // Every bar gets its starting width before the one layout, so that only the
  // bars that changed move.
  let moving = false;
  bars.forEach((el, i) => {
    const old = before[i];
    el.style.width = old || widths[i];
    if (old && old !== widths[i]) moving = true;
  });
  if (!moving) return;
  void target.getBoundingClientRect();
  bars.forEach((el, i) => {
    el.style.width = widths[i];
  });
}
