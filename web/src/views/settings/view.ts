// This copy of the program: version, where it lives, updates, setup, the
// signed-in account and the saved settings.
import { api } from '../../api';
import { applyAppearance } from '../../appearance';
import { errorText } from '../../format';
import { Fragment, html, render } from '../../html';
import { showToast } from '../../toast';
import type { Appearance, AppInfo, AuthStatus, UpdateInfo } from '../../types/generated';
import { ask, withBusy } from '../../ui';
import type { ViewBuilder } from '../../view';

const kNotFromSetup = 'Only available for copies installed with setup';
// Long enough to read the toast before the page starts over.
const kReloadDelayMs = 1200;

function section(title: string, id: string, rows: Fragment): Fragment {
  return html`<section class="se-section" aria-labelledby="${id}">
    <h2 class="se-title" id="${id}">${title}</h2>
    <div class="panel se-panel">${rows}</div>
  </section>`;
}

function row(title: string, value: Fragment | string, buttons: Fragment | string): Fragment {
  return html`<div class="se-row">
    <div class="se-main"><b>${title}</b>${value}</div>
    <div class="se-btns">${buttons}</div>
  </div>`;
}

function value(text: string, second?: string): Fragment {
  return html`<div class="se-value">${text}</div>${second ? html`<div class="se-sub">${second}</div>` : ''}`;
}

function updateMessage(u: UpdateInfo): Fragment {
  if (u.available) {
    // A manifest without a date has nothing to say about the release day.
    const released = u.date ? `Released ${u.date}. ` : '';
    return html`<div class="se-main"><b>Version ${u.latest} is available</b><div class="small muted">${released}You have ${u.current}.</div></div>
      <div class="se-btns"><button type="button" class="btn primary" data-act="download">Download</button></div>`;
  }
  const dev = u.current === 'dev' ? ' (development build)' : '';
  return html`<p class="muted se-uptodate">You are up to date${dev}. Latest release: ${u.latest}.</p>`;
}

function appearanceSection(current: Appearance): Fragment {
  const option = (v: Appearance, label: string) => html`<option value="${v}"${v === current ? html` selected` : ''}>${label}</option>`;
  return section(
    'Appearance',
    'se-look',
    row(
      'Colours',
      value('Match Windows follows the light or dark mode set in Windows.'),
      html`<select class="select" data-appearance aria-label="Colours">${option('light', 'Light')}${option('system', 'Match Windows')}</select>`,
    ),
  );
}

function body(info: AppInfo, auth: AuthStatus | null, look: Appearance): Fragment {
  const install = info.install;
  const fromSetup = install.installed && install.hasUninstall;
  const off = fromSetup ? '' : html` disabled`;
  const about = section(
    'About',
    'se-about',
    html`${row(
        'Veskari',
        value(`Version ${info.version} · ${info.admin ? 'running as administrator' : 'not running as administrator'}`),
        html`<button type="button" class="btn" data-act="check">Check for updates</button>`,
      )}
      <div class="se-row se-update" aria-live="polite" hidden></div>`,
  );
  const installation = section(
    'Installation',
    'se-install',
    html`${row(
      'Install location',
      value(install.dir, install.installed ? 'Installed with setup' : 'Not installed with setup (portable or development copy)'),
      html`<button type="button" class="btn" data-act="open-install" aria-label="Open folder: Install location">Open folder</button>
        <button type="button" class="btn" data-act="modify"${off}${fromSetup ? '' : html` title="${kNotFromSetup}"`}>Change location…</button>`,
    )}
    ${row(
      'Uninstall',
      value('Removes the app, its shortcuts and its entry in Windows Settings.'),
      html`<button type="button" class="btn danger" data-act="uninstall"${off}>Uninstall…</button>`,
    )}`,
  );
  let account: Fragment | string = '';
  if (auth?.configured) {
    const user = auth.user;
    account = section(
      'Account',
      'se-account',
      row(
        'Google account',
        value(user ? `${user.name} · ${user.email}` : 'Not signed in'),
        user ? html`<button type="button" class="btn" data-act="signout">Sign out</button>` : '',
      ),
    );
  }
  const data = section(
    'Your data',
    'se-data',
    row(
      'Saved settings',
      value(install.settingsDir, 'Sign-in configuration only. Nothing about your files is kept.'),
      html`<button type="button" class="btn" data-act="open-settings" aria-label="Open folder: Saved settings">Open folder</button>
        <button type="button" class="btn danger" data-act="delete">Delete…</button>`,
    ),
  );
  return html`${about}${installation}${account}${data}${appearanceSection(look)}`;
}

export const build: ViewBuilder = (root) => {
  render(root, html`<div class="view-head"><h1>Settings</h1></div><div class="se-body"><p class="muted">Loading…</p></div>`);
  const area = root.querySelector<HTMLElement>('.se-body')!;

  // Runs a button's operation; a failure becomes an error toast.
  async function attempt(action: () => Promise<unknown>): Promise<boolean> {
    try {
      await action();
      return true;
    } catch (e) {
      showToast(errorText(e), 'err');
      return false;
    }
  }

  async function checkUpdate(button: HTMLButtonElement): Promise<void> {
    let info: UpdateInfo | undefined;
    const ok = await attempt(async () => {
      info = await withBusy(button, 'Checking…', () => api.CheckUpdate());
    });
    const message = area.querySelector<HTMLElement>('.se-update');
    if (!ok || !info || !message) return;
    render(message, updateMessage(info));
    message.hidden = false;
  }

  async function act(name: string, button: HTMLButtonElement): Promise<void> {
    switch (name) {
      case 'check':
        return checkUpdate(button);
      case 'download':
        await attempt(() => api.OpenDownloadPage());
        return;
      case 'open-install':
        await attempt(() => api.OpenFolder('install'));
        return;
      case 'open-settings':
        await attempt(() => api.OpenFolder('settings'));
        return;
      case 'modify':
        if (ask('Veskari will close and Setup will open so you can choose a new folder. Continue?')) {
          await attempt(() => api.RunSetup('modify'));
        }
        return;
      case 'uninstall':
        if (ask('Veskari will close and Setup will open to remove it. Continue?')) {
          await attempt(() => api.RunSetup('uninstall'));
        }
        return;
      case 'signout':
        if (await attempt(() => api.Logout())) window.location.reload();
        return;
      case 'delete':
        if (!ask('Sign out and delete the saved settings for this Windows user? You can sign in again afterwards.')) return;
        if (await attempt(() => api.DeleteSettings())) {
          showToast('Saved settings deleted');
          // Nothing here applies any more while the page waits to start over.
          for (const b of area.querySelectorAll('button')) b.disabled = true;
          window.setTimeout(() => window.location.reload(), kReloadDelayMs);
        }
        return;
    }
  }

  area.addEventListener('change', (ev) => {
    const select = ev.target;
    if (!(select instanceof HTMLSelectElement) || select.dataset.appearance === undefined) return;
    const choice: Appearance = select.value === 'system' ? 'system' : 'light';
    void attempt(() => api.SetAppearance(choice)).then((ok) => {
      if (ok) applyAppearance(choice);
      else select.value = document.documentElement.dataset.theme === 'system' ? 'system' : 'light';
    });
  });

  area.addEventListener('click', (ev) => {
    const button = (ev.target as Element).closest<HTMLButtonElement>('button[data-act]');
    if (button && !button.disabled) void act(button.dataset.act ?? '', button);
  });

  async function load(): Promise<void> {
    let info: AppInfo;
    try {
      info = await api.AppInfo();
    } catch (e) {
      render(area, html`<p class="error">${errorText(e)}</p>`);
      return;
    }
    let auth: AuthStatus | null;
    try {
      auth = await api.AuthStatus();
    } catch {
      auth = null;
    }
    let look: Appearance = 'light';
    try {
      look = (await api.GetPrefs())?.appearance === 'system' ? 'system' : 'light';
    } catch {
      // shown as the default
    }
    render(area, body(info, auth, look));
  }

  void load();
};
