// The page's pure helpers, compiled from the TypeScript for this run and
// checked in node.
//   node --test tests/page/unit/helpers.test.mjs
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { importPage } from '../support/source.mjs';

let h;

before(async () => {
  h = await importPage('html', 'format', 'widgets', 'requests');
});

test('formatBytes', () => {
  const KiB = 1024;
  const cases = [
    [0, '0 B'], [null, '0 B'], [undefined, '0 B'], [512, '512 B'], [1023, '1023 B'], [1024, '1.0 KB'], [1536, '1.5 KB'],
    [150 * KiB, '150 KB'], [KiB ** 2, '1.0 MB'], [100 * KiB ** 2, '100 MB'], [99.5 * KiB ** 3, '99.5 GB'],
    [5 * KiB ** 4, '5.0 TB'], [2000 * KiB ** 4, '2000 TB'], [KiB ** 5, '1024 TB'],
  ];
  for (const [n, want] of cases) assert.equal(h.formatBytes(n), want, `formatBytes(${n})`);
});

test('formatDuration', () => {
  const cases = [[0, '0m'], [59, '0m'], [3599, '59m'], [3600, '1h 0m'], [86400 + 3600 + 61, '1d 1h'], [7 * 86400, '7d 0h'], [90061.9, '1d 1h']];
  for (const [s, want] of cases) assert.equal(h.formatDuration(s), want, `formatDuration(${s})`);
});

test('formatDate: the day, its year when not this one, its time when asked; nothing for a time that does not parse', () => {
  const now = Date.parse('2026-03-02T09:00:00Z');
  // Midday, so that the day is the same in any zone this runs in.
  assert.equal(h.formatDate('2026-02-27T12:00:00Z', now, { locale: 'en-US' }), 'Feb 27');
  assert.equal(h.formatDate('2026-02-27T12:00:00Z', now, { locale: 'en-GB' }), '27 Feb');
  assert.equal(h.formatDate('2025-12-24T12:00:00Z', now, { locale: 'en-US' }), 'Dec 24, 2025');
  const withTime = h.formatDate('2026-02-27T12:00:00Z', now, { locale: 'en-US', time: true });
  assert.match(withTime, /^Feb 27, \d{1,2}:\d\d\s[AP]M$/);
  assert.equal(h.formatDate('yesterday', now), '');
});

test('usageBar: colour by threshold, fill clamped to 0..100 with one decimal', () => {
  const cases = [
    [0, 'ok', '0.0'], [74.9, 'ok', '74.9'], [75, 'warn', '75.0'], [89.9, 'warn', '89.9'], [90, 'crit', '90.0'],
    [130, 'crit', '100.0'], [-5, 'ok', '0.0'], [Number.NaN, 'ok', '0.0'],
  ];
  for (const [p, level, width] of cases) {
    const markup = h.usageBar(p).markup;
    assert.match(markup, new RegExp(`<i class="${level}" data-w="${width.replace('.', '\\.')}">`), `usageBar(${p}): ${markup}`);
  }
});

test('escapeHtml turns the five markup characters into entities; absent values into nothing', () => {
  assert.equal(h.escapeHtml(`<img src=x onerror="alert('&')">`), '&lt;img src=x onerror=&quot;alert(&#39;&amp;&#39;)&quot;&gt;');
  assert.equal(h.escapeHtml(null), '');
  assert.equal(h.escapeHtml(undefined), '');
  assert.equal(h.escapeHtml(0), '0');
  assert.equal(h.escapeHtml('plain text · ok'), 'plain text · ok');
});

test('html escapes every value except fragments; arrays are joined; false and null print nothing', () => {
  const name = '<b>"x"</b>';
  const inner = h.html`<i>${name}</i>`;
  assert.equal(h.html`<p title="${name}">${inner}</p>`.markup, '<p title="&lt;b&gt;&quot;x&quot;&lt;/b&gt;"><i>&lt;b&gt;&quot;x&quot;&lt;/b&gt;</i></p>');
  assert.equal(h.html`<ul>${['a<', 'b'].map((s) => h.html`<li>${s}</li>`)}</ul>`.markup, '<ul><li>a&lt;</li><li>b</li></ul>');
  assert.equal(h.html`${false}${null}${undefined}${0}`.markup, '0');
  // A string that looks like a fragment is still text.
  assert.equal(h.html`${{ markup: '<script>' }.markup}`.markup, '&lt;script&gt;');
  assert.equal(h.join(['a&b', '', h.html`<b>c</b>`], ' · ').markup, 'a&amp;b · <b>c</b>');
});

test('relatedLine joins the description and the vendor unless one already holds the other', () => {
  const line = (relatedTo, vendor) => h.relatedLine({ relatedTo, vendor }).markup.replace(/<[^>]*>/g, '');
  assert.equal(line('Microsoft Edge browser', 'Microsoft Corporation'), 'Related to: Microsoft Edge browser · Microsoft Corporation');
  assert.equal(line('Spotify', 'Spotify'), 'Related to: Spotify');
  assert.equal(line('Google Chrome by Google LLC', 'Google LLC'), 'Related to: Google Chrome by Google LLC');
  assert.equal(line('spotify player', 'Spotify'), 'Related to: spotify player · Spotify', 'the containment test is case-sensitive');
  assert.equal(line('', 'Acme Ltd'), 'Related to: Acme Ltd');
  assert.equal(line('Tool', ''), 'Related to: Tool');
  assert.equal(line('', ''), 'Unknown program. Hover for its location.');
  assert.equal(line(undefined, undefined), 'Unknown program. Hover for its location.');
  assert.match(h.relatedLine({ relatedTo: 'a<b>', vendor: '&Co' }).markup, /Related to: a&lt;b&gt; · &amp;Co/);
});

test('errorText: the message of an error, else the value as text', () => {
  assert.equal(h.errorText(new Error('sign in required')), 'sign in required');
  assert.equal(h.errorText({ message: 'from an object' }), 'from an object');
  assert.equal(h.errorText('plain'), 'plain');
  assert.equal(h.errorText(42), '42');
});

test('Requests: only the newest answer counts; an older one is still shown before a newer one has been', () => {
  const r = new h.Requests();
  const a = r.start();
  const b = r.start();
  assert.deepEqual([a.newest(), b.newest()], [false, true]);
  assert.deepEqual([a.newerThanShown(), b.newerThanShown()], [true, true], 'nothing shown yet');
  a.shown();
  assert.equal(b.newerThanShown(), true, 'b is newer than what is on screen');
  b.shown();
  assert.equal(a.newerThanShown(), false, 'a arriving after b is dropped');
  a.shown();
  assert.equal(a.newerThanShown(), false, 'marking an older answer shown does not take the screen back to it');
  const c = r.start();
  r.drop();
  assert.equal(c.newest(), false, 'dropped');
  assert.equal(r.start().newest(), true);
});

test('a button drawn busy, or as its label', () => {
  assert.equal(h.buttonContent('Cleaning…', 'Clean selected').markup, '<span class="spinner" aria-hidden="true"></span>Cleaning…');
  assert.equal(h.buttonContent(false, 'Clean <selected>').markup, 'Clean &lt;selected&gt;');
  assert.equal(h.disabledIf(true).markup, ' disabled');
  assert.equal(h.disabledIf(false).markup, '');
  assert.equal(h.scrollTable(h.html`<table></table>`, 'bare').markup, '<div class="table-scroll bare"><table></table></div>');
});
