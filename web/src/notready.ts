import { html, render } from './html';

// Stands in for a view that is not built yet.
export function notReady(root: HTMLElement, title: string): void {
  render(root, html`<h1>${title}</h1><p class="muted">This view is not ready yet.</p>`);
}
