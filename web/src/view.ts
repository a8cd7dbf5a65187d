// The contract between the frame and a view.

export interface ViewOptions {
  sort?: 'cpu' | 'mem';
  // The folder a view opens on.
  folder?: string;
}

export type Dispose = () => void;

// Fills `root` (an empty container), starts its own requests and timers, and
// may return the function that stops them; the frame calls it exactly once.
export type ViewBuilder = (root: HTMLElement, options?: ViewOptions) => Dispose | void;

export interface ViewEntry {
  key: string;
  label: string;
  build: ViewBuilder;
}
