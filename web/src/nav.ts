// Switching views. The frame registers the view table once; views call
// `navigate` for every cross-link.
import type { Dispose, ViewEntry, ViewOptions } from './view';

let table: readonly ViewEntry[] = [];
let current: Dispose | undefined;

export function registerViews(views: readonly ViewEntry[]): void {
  table = views;
}

function reducedMotion(): boolean {
  return window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}

export function navigate(key: string, options?: ViewOptions): void {
  const entry = table.find((v) => v.key === key);
  if (!entry) return;
  const main = document.getElementById('main');
  if (!main) return;
  const swap = () => {
    leaveView();
    for (const button of document.querySelectorAll<HTMLButtonElement>('#views button[data-view]')) {
      if (button.dataset.view === key) button.setAttribute('aria-current', 'page');
      else button.removeAttribute('aria-current');
    }
    main.replaceChildren();
    main.scrollTop = 0;
    current = entry.build(main, options) ?? undefined;
  };
  // The first view is drawn at once: a transition from the empty frame only
  // holds its calls back by a frame.
  if (current && !reducedMotion() && typeof document.startViewTransition === 'function') document.startViewTransition(swap);
  else swap();
}

// Calls the current view's dispose once and forgets it.
export function leaveView(): void {
  const dispose = current;
  current = undefined;
  dispose?.();
}
