import { app, events } from './bridge';
import { boot } from './shell';

declare global {
  interface Window {
    veskari: { app: typeof app; events: typeof events };
  }
}
window.veskari = { app, events };
events.connect();

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', boot);
else boot();
