// The page's colours: light, or following Windows' light or dark choice.
// The stylesheet holds both sets; the root element's data-theme picks.
import type { Appearance } from './types/generated';

export function applyAppearance(choice: Appearance | undefined): void {
  document.documentElement.dataset.theme = choice === 'system' ? 'system' : 'light';
}
