// Tier 3: a whole sign-in against an independent OpenID provider (the
// oidc-provider package) on loopback, with headless Chromium as the browser
// and a Secret Service (gnome-keyring in a private D-Bus session) keeping the
// refresh token across a restart of the program.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { requireWeb, root } from '../support/source.mjs';

const { chromium } = requireWeb('playwright-core');
const { default: Provider, interactionPolicy } = await import(requireWeb.resolve('oidc-provider'));

const bin = process.env.VESKARI_BIN ?? path.join(root, 'build', 'host', 'veskari');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'veskari-signin-'));
const clientId = 'veskari-e2e';
const opened = path.join(scratch, 'opened.txt');
let env;
let bus;
let providerServer;
let issuer;
let context;

function start(cmd, args, options) {
  const child = spawn(cmd, args, options);
  child.on('error', () => {});
  return child;
}

// A private session bus with gnome-keyring's Secret Service in a scratch home.
// Given a password, it makes the login keyring, unlocked and the default one.
async function startSecretService() {
  const home = path.join(scratch, 'home');
  const run = path.join(scratch, 'run');
  fs.mkdirSync(home, { recursive: true });
  fs.mkdirSync(run, { recursive: true, mode: 0o700 });
  const out = execFileSync('dbus-daemon', ['--session', '--fork', '--print-address=1', '--print-pid=1'], {
    encoding: 'utf8',
    env: { ...process.env, HOME: home },
  }).trim().split('\n');
  bus = { address: out[0], pid: Number(out[1]) };
  const keyringEnv = {
    ...process.env, HOME: home, XDG_RUNTIME_DIR: run, XDG_DATA_HOME: path.join(home, 'data'),
    DBUS_SESSION_BUS_ADDRESS: bus.address,
  };
  execFileSync('gnome-keyring-daemon', ['--unlock', '--components=secrets', '--daemonize'], {
    input: 'e2e-password', env: keyringEnv, timeout: 15000,
  });
  return keyringEnv;
}

async function startProvider() {
  const policy = interactionPolicy.base();
  // Installed applications ask for the account chooser; this provider shows one page for both.
  policy.add(new interactionPolicy.Prompt({ name: 'select_account', requestable: true }), 0);
  const accounts = new Map([['ada', { sub: 'ada', name: 'Ada Lovelace', email: 'ada@example.org', email_verified: true }]]);
  providerServer = http.createServer();
  await new Promise((resolve) => providerServer.listen(0, '127.0.0.1', resolve));
  issuer = `http://127.0.0.1:${providerServer.address().port}`;
  const provider = new Provider(issuer, {
    clients: [{
      client_id: clientId,
      application_type: 'native',
      token_endpoint_auth_method: 'none',
      redirect_uris: ['http://127.0.0.1/callback'],
      grant_types: ['authorization_code', 'refresh_token'],
      response_types: ['code'],
    }],
    pkce: { required: () => true },
    scopes: ['openid', 'offline_access', 'profile', 'email'],
    claims: { openid: ['sub'], profile: ['name'], email: ['email', 'email_verified'] },
    conformIdTokenClaims: false,
    findAccount: async (_ctx, id) => accounts.has(id) ? { accountId: id, claims: async () => accounts.get(id) } : undefined,
    interactions: { policy, url: (_ctx, interaction) => `/interaction/${interaction.uid}` },
    features: { devInteractions: { enabled: false } },
    issueRefreshToken: async (_ctx, client) => client.grantTypeAllowed('refresh_token'),
    expiresWithSession: async () => false,
    cookies: { keys: ['veskari-e2e-cookies'] },
    renderError: async (ctx, out) => { ctx.type = 'text/plain'; ctx.body = JSON.stringify(out); },
  });
  const form = (uid, action, label, field) => `<!doctype html><title>${label}</title>
    <form method="post" action="/interaction/${uid}/${action}">${field}<button type="submit">${label}</button></form>`;
  const readBody = (req) => new Promise((resolve) => {
    let data = '';
    req.on('data', (c) => { data += c; });
    req.on('end', () => resolve(new URLSearchParams(data)));
  });
  const callback = provider.callback();
  providerServer.on('request', async (req, res) => {
    const m = req.url.match(/^\/interaction\/([^/]+)(?:\/(\w+))?$/);
    if (!m) return callback(req, res);
    try {
      const details = await provider.interactionDetails(req, res);
      if (req.method === 'GET') {
        res.setHeader('Content-Type', 'text/html');
        if (details.prompt.name === 'consent') return res.end(form(m[1], 'consent', 'Allow', ''));
        return res.end(form(m[1], 'login', 'Sign in', '<input name="login" aria-label="Account">'));
      }
      const body = await readBody(req);
      if (m[2] === 'login') {
        return provider.interactionFinished(req, res,
          { select_account: {}, login: { accountId: body.get('login') } }, { mergeWithLastSubmission: false });
      }
      const grant = new provider.Grant({ accountId: details.session.accountId, clientId });
      const missing = details.prompt.details;
      if (missing.missingOIDCScope) grant.addOIDCScope(missing.missingOIDCScope.join(' '));
      if (missing.missingOIDCClaims) grant.addOIDCClaims(missing.missingOIDCClaims);
      const grantId = await grant.save();
      return provider.interactionFinished(req, res, { consent: { grantId } }, { mergeWithLastSubmission: true });
    } catch (e) {
      res.statusCode = 500;
      res.end(String(e));
    }
  });
}

// The program with --no-window; its cookie for the calls.
async function startVeskari() {
  const proc = start(bin, ['--no-window'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    readline.createInterface({ input: proc.stdout }).once('line', resolve);
    proc.once('exit', (code) => reject(new Error(`veskari ended with ${code} before printing its URL`)));
  });
  const origin = new URL(url).origin;
  const launch = await fetch(url, { redirect: 'manual' });
  const cookie = launch.headers.get('set-cookie').split(';')[0];
  const call = async (op, args = []) => {
    const res = await fetch(`${origin}/api/${op}`, {
      method: 'POST', headers: { Cookie: cookie, 'Content-Type': 'application/json' }, body: JSON.stringify(args),
    });
    const body = await res.json();
    if (!res.ok) throw new Error(`${op}: ${body.error ?? res.status}`);
    return body;
  };
  return { proc, call, stop: () => new Promise((resolve) => { proc.once('exit', resolve); proc.kill('SIGTERM'); }) };
}

before(async () => {
  const keyringEnv = await startSecretService();
  await startProvider();
  // The "default browser": a stand-in that notes the URL for Chromium to open.
  const binDir = path.join(scratch, 'bin');
  fs.mkdirSync(binDir);
  fs.writeFileSync(path.join(binDir, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  env = {
    ...keyringEnv,
    PATH: `${binDir}:${process.env.PATH}`,
    XDG_CONFIG_HOME: path.join(scratch, 'config'),
    VESKARI_OIDC_ISSUER: issuer,
    VESKARI_OIDC_CLIENT_ID: clientId,
    VESKARI_OIDC_CLIENT_SECRET: '',
  };
  context = await chromium.launchPersistentContext(path.join(scratch, 'profile'), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  await context?.close();
  providerServer?.close();
  if (bus) { try { process.kill(bus.pid); } catch {} }
  fs.rmSync(scratch, { recursive: true, force: true });
});

async function waitForOpened() {
  for (let i = 0; i < 200; i++) {
    if (fs.existsSync(opened)) {
      const lines = fs.readFileSync(opened, 'utf8').trim().split('\n');
      if (lines[0]) return lines.at(-1);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error('the program never opened the browser');
}

test('sign in through the browser, stay signed in across a restart, sign out', async () => {
  let veskari = await startVeskari();
  try {
    assert.equal((await veskari.call('AuthStatus')).user, null);
    const login = veskari.call('Login');
    const url = await waitForOpened();
    assert.match(url, /code_challenge_method=S256/);
    const page = await context.newPage();
    await page.goto(url);
    await page.getByLabel('Account').fill('ada');
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.getByRole('button', { name: 'Allow' }).click();
    await page.getByRole('heading', { name: 'Signed in' }).waitFor({ timeout: 10000 });
    const user = await login;
    assert.deepEqual(user, { subject: 'ada', name: 'Ada Lovelace', email: 'ada@example.org', picture: '' });
    const status = await veskari.call('AuthStatus');
    assert.deepEqual(status.user, user);
    assert.equal(status.error, undefined);
  } finally {
    await veskari.stop();
  }

  // A new run finds the refresh token in the Secret Service and signs in without a browser.
  const pagesBefore = fs.readFileSync(opened, 'utf8').trim().split('\n').length;
  veskari = await startVeskari();
  try {
    const status = await veskari.call('AuthStatus');
    assert.equal(status.error, undefined);
    assert.equal(status.user?.name, 'Ada Lovelace');
    assert.equal(fs.readFileSync(opened, 'utf8').trim().split('\n').length, pagesBefore);
    assert.equal(await veskari.call('Logout'), null);
    assert.equal((await veskari.call('AuthStatus')).user, null);
  } finally {
    await veskari.stop();
  }

  // Signed out: the token is gone, so the next run stays signed out without an error.
  veskari = await startVeskari();
  try {
    const status = await veskari.call('AuthStatus');
    assert.equal(status.user, null);
    assert.equal(status.error, undefined);
  } finally {
    await veskari.stop();
  }
});
