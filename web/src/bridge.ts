// The page's two bridge objects: `app`, on which any property is an operation
// of the back end returning a promise, and `events`, whose `on` subscribes to a
// named back-end event and returns the function that ends the subscription.

export type Call = (...args: unknown[]) => Promise<unknown>;

async function call(name: string, args: unknown[]): Promise<unknown> {
  const res = await fetch(`/api/${encodeURIComponent(name)}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(args),
    credentials: 'same-origin',
  });
  let body: unknown;
  try {
    body = await res.json();
  } catch {
    body = null;
  }
  if (!res.ok) {
    const error = (body as { error?: unknown } | null)?.error;
    const message = typeof error === 'string' ? error : `${name}: ${res.status} ${res.statusText}`;
    throw new Error(message);
  }
  return body === null ? undefined : body;
}

export const app: Record<string, Call> = new Proxy({} as Record<string, Call>, {
  get(_target, prop) {
    // Not a thenable, so that awaiting the object itself does not call "then".
    if (typeof prop !== 'string' || prop === 'then') return undefined;
    return (...args: unknown[]) => call(prop, args);
  },
});

type Handler = (payload: unknown) => void;

// One event stream for the page; it stays open, since the program also reads
// an open stream as a sign that its page is still shown.
let stream: EventSource | null = null;
const handlers = new Map<string, Set<Handler>>();

function source(): EventSource | null {
  if (stream || typeof EventSource === 'undefined') return stream;
  stream = new EventSource('/api/events');
  return stream;
}

function dispatch(name: string, ev: Event) {
  let payload: unknown;
  try {
    payload = JSON.parse((ev as MessageEvent).data);
  } catch {
    return;
  }
  for (const h of [...(handlers.get(name) ?? [])]) h(payload);
}

export const events = {
  on(name: string, handler: Handler): () => void {
    const es = source();
    if (!es) return () => {};
    let set = handlers.get(name);
    if (!set) {
      set = new Set();
      handlers.set(name, set);
      es.addEventListener(name, (ev) => dispatch(name, ev));
    }
    set.add(handler);
    return () => {
      set!.delete(handler);
    };
  },
  connect(): void {
    source();
  },
};
