// Typed access to the back end. `api.X(...)` calls operation X through the
// bridge by name; `Service`, generated from the schemas, only tells the
// compiler what X takes and gives.
import { app, events as rawEvents } from './bridge';
import type { Events, Service } from './types/generated';

export const api = app as unknown as Service;

export function subscribe<K extends keyof Events & string>(name: K, handler: (payload: Events[K]) => void): () => void {
  return rawEvents.on(name, handler as (payload: unknown) => void);
}
