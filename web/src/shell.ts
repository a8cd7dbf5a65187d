// The frame: sidebar, start-up, sign-in screen, welcome dialog and signing out.
import { api } from './api';
import { applyAppearance } from './appearance';
import { errorText } from './format';
import { html, render } from './html';
import { showToast } from './toast';
import { leaveView, navigate, registerViews } from './nav';
import type { AuthStatus, Prefs } from './types/generated';
import { kViews } from './viewtable';

const kSignInPrompt = 'Sign in with your Google account to get started.';

function byId<T extends HTMLElement = HTMLElement>(id: string): T {
  return document.getElementById(id) as T;
}

function buildSidebar(): void {
  const list = byId('views');
  render(
    list,
    html`${kViews.map(
      (v) => html`<li><button type="button" data-view="${v.key}"${v.key === 'overview' ? html` aria-current="page"` : ''}>${v.label}</button></li>`,
    )}`,
  );
  list.addEventListener('click', (ev) => {
    const button = (ev.target as Element).closest<HTMLButtonElement>('button[data-view]');
    if (button?.dataset.view) navigate(button.dataset.view);
  });
}

// What the frame asks for besides the sign-in status. Both are open calls, so
// they leave with it rather than after it.
interface Early {
  admin: Promise<boolean>;
  prefs: Promise<Prefs | null>;
}

function askEarly(): Early {
  const prefs = api.GetPrefs();
  prefs.catch(() => {}); // the sign-in screen may leave it unread
  return {
    admin: api.IsAdmin().then(
      (admin) => admin === true,
      () => false,
    ),
    prefs,
  };
}

async function start(): Promise<void> {
  const early = askEarly();
  let status: AuthStatus | null;
  try {
    status = await api.AuthStatus();
  } catch {
    status = null;
  }
  if (!status || !status.configured || status.user) enterApp(status, early);
  else showSignIn(status);
}

function enterApp(status: AuthStatus | null, early: Early = askEarly()): void {
  byId('app').inert = false;
  const userBlock = byId('user-status');
  if (status?.configured && status.user) {
    render(
      userBlock,
      html`<span class="chip" title="${status.user.email}"><span class="dot ok" aria-hidden="true"></span><span class="name">${status.user.name}</span></span>
        <button type="button" class="btn ghost small" id="sign-out">Sign out</button>`,
    );
    byId('sign-out').addEventListener('click', () => void signOut());
  } else {
    userBlock.replaceChildren();
  }
  void early.admin.then(showAdmin);
  navigate('overview');
  void welcomeCheck(early.prefs);
}

function showAdmin(admin: boolean): void {
  render(
    byId('admin-status'),
    admin
      ? html`<span class="dot ok" aria-hidden="true"></span>Running as admin`
      : html`<span class="dot honey" aria-hidden="true"></span>Limited: not admin`,
  );
}

// ---- sign-in screen

function showSignIn(status: AuthStatus | null): void {
  byId('app').inert = true;
  const layer = byId('signin');
  layer.hidden = false;
  byId('signin-error').textContent = status?.error ?? '';
  byId('signin-message').textContent = kSignInPrompt;
  const go = byId<HTMLButtonElement>('signin-go');
  go.hidden = false;
  go.disabled = false;
  byId('signin-cancel').hidden = true;
  byId('signin-retry').hidden = true;
}

// Signed out, but the status could not be read: the message and a way to ask
// again, instead of an empty window.
function showStatusFailure(e: unknown): void {
  byId('app').inert = true;
  byId('signin').hidden = false;
  byId('signin-message').textContent = '';
  byId('signin-error').textContent = errorText(e);
  byId('signin-go').hidden = true;
  byId('signin-cancel').hidden = true;
  const retry = byId<HTMLButtonElement>('signin-retry');
  retry.hidden = false;
  retry.disabled = false;
  retry.focus();
}

async function showSignedOut(): Promise<void> {
  let status: AuthStatus;
  try {
    status = await api.AuthStatus();
  } catch (e) {
    showStatusFailure(e);
    return;
  }
  showSignIn(status);
}

async function signIn(): Promise<void> {
  const go = byId<HTMLButtonElement>('signin-go');
  const cancel = byId('signin-cancel');
  byId('signin-error').textContent = '';
  go.disabled = true;
  cancel.hidden = false;
  byId('signin-message').textContent = 'Finish signing in in your browser…';
  try {
    await api.Login();
  } catch (e) {
    byId('signin-error').textContent = errorText(e);
    byId('signin-message').textContent = kSignInPrompt;
    go.disabled = false;
    cancel.hidden = true;
    go.focus();
    return;
  }
  byId('signin').hidden = true;
  let status: AuthStatus | null;
  try {
    status = await api.AuthStatus();
  } catch {
    status = null;
  }
  enterApp(status);
}

async function signOut(): Promise<void> {
  try {
    await api.Logout();
  } catch (e) {
    showToast(errorText(e), 'err');
    return;
  }
  leaveView();
  byId('main').replaceChildren();
  byId('user-status').replaceChildren();
  await showSignedOut();
}

// ---- welcome dialog

let welcomeOpen = false;

async function welcomeCheck(asked: Promise<Prefs | null>): Promise<void> {
  try {
    const prefs = await asked;
    applyAppearance(prefs?.appearance);
    if (!prefs || prefs.welcomed) return;
  } catch {
    return;
  }
  const dialog = byId<HTMLDialogElement>('welcome');
  welcomeOpen = true;
  byId('app').inert = true;
  dialog.showModal();
  byId('welcome-start').focus();
}

function closeWelcome(then?: () => void): void {
  if (!welcomeOpen) return;
  welcomeOpen = false;
  const dialog = byId<HTMLDialogElement>('welcome');
  if (dialog.open) dialog.close();
  byId('app').inert = false;
  api.MarkWelcomed().catch(() => {});
  then?.();
}

function wireWelcome(): void {
  const dialog = byId<HTMLDialogElement>('welcome');
  byId('welcome-look').addEventListener('click', () => closeWelcome());
  byId('welcome-start').addEventListener('click', () => closeWelcome(() => navigate('cleanup')));
  dialog.addEventListener('cancel', (ev) => {
    ev.preventDefault();
    closeWelcome();
  });
  // Escape may close a modal dialog without a cancel event.
  dialog.addEventListener('close', () => closeWelcome());
  // Tab and Shift+Tab go round the dialog's buttons.
  dialog.addEventListener('keydown', (ev) => {
    if (ev.key !== 'Tab') return;
    const stops = Array.from(dialog.querySelectorAll<HTMLElement>('button:not([disabled])'));
    if (stops.length === 0) return;
    const first = stops[0];
    const last = stops[stops.length - 1];
    if (ev.shiftKey && document.activeElement === first) {
      ev.preventDefault();
      last.focus();
    } else if (!ev.shiftKey && document.activeElement === last) {
      ev.preventDefault();
      first.focus();
    }
  });
}

export function boot(): void {
  registerViews(kViews);
  buildSidebar();
  wireWelcome();
  byId('signin-go').addEventListener('click', () => void signIn());
  byId('signin-retry').addEventListener('click', () => {
    byId<HTMLButtonElement>('signin-retry').disabled = true;
    void showSignedOut();
  });
  byId('signin-cancel').addEventListener('click', () => {
    api.CancelLogin().catch(() => {});
  });
  byId('skip').addEventListener('click', (ev) => {
    ev.preventDefault();
    byId('main').focus();
  });
  void start();
}
