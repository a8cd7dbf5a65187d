import { app, events } from './bridge';

declare global {
  interface Window {
    veskari: { app: typeof app; events: typeof events };
  }
}
window.veskari = { app, events };

export function escapeHtml(v: unknown): string {
  if (v === null || v === undefined) return '';
  return String(v)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

export function errorText(e: unknown): string {
  if (e instanceof Error) return e.message;
  return String(e);
}

// A label, its value, and whether the value is a path (shown in a mono face).
type Row = [string, string, boolean?];

function show(id: string, rows: Row[]) {
  const dl = document.getElementById(id)!;
  dl.innerHTML = rows
    .map(([k, v, mono]) => `<div><dt>${escapeHtml(k)}</dt><dd${mono ? ' class="path"' : ''}>${escapeHtml(v)}</dd></div>`)
    .join('');
  dl.removeAttribute('aria-busy');
}

function showError(id: string, e: unknown) {
  const dl = document.getElementById(id)!;
  dl.innerHTML = `<div><dt>Error</dt><dd class="err">${escapeHtml(errorText(e))}</dd></div>`;
  dl.removeAttribute('aria-busy');
}

async function start() {
  events.connect();
  app.GetPrefs().then(
    (p) =>
      show('prefs', [
        ['Welcomed', p.welcomed ? 'yes' : 'no'],
        ['Reminder', p.reminderDays === 0 ? 'off' : `every ${p.reminderDays} days`],
        ['Last tidy-up', p.daysSinceTidy < 0 ? 'never' : `${p.daysSinceTidy} days ago`],
      ]),
    (e) => showError('prefs', e),
  );
  app.AuthStatus().then(
    (s) => {
      const rows: Row[] = [
        ['Sign-in', s.configured ? 'required' : 'not configured'],
        ['Signed in as', s.user ? `${s.user.name} <${s.user.email}>` : 'nobody'],
        ['Configuration', s.configPath, true],
      ];
      if (s.error) rows.push(['Problem', s.error]);
      show('auth', rows);
    },
    (e) => showError('auth', e),
  );
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
else start();
