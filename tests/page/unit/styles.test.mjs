// The style sheet's parts: every rule of a view's file names a class with that
// view's prefix, and the shared parts name no view's classes, so one view's
// rules cannot reach another view's rows.
//   node --test tests/page/unit/styles.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { root } from '../support/source.mjs';

const styles = path.join(root, 'web', 'src', 'styles');
const views = path.join(root, 'web', 'src', 'views');

const kPrefixes = {
  overview: 'ov-', processes: 'proc-', cleanup: 'cl-', storage: 'sg-', duplicates: 'du-', startup: 'st-',
  apps: 'ap-', move: 'mv-', oldversions: 'ol-', drivers: 'dr-', settings: 'se-',
};

// The selectors of every rule, at-rule blocks opened, each list split at its
// top-level commas.
function selectors(css) {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '');
  const out = [];
  for (const m of text.matchAll(/([^{}]+)\{[^{}]*\}/g)) {
    const head = m[1].trim();
    if (head.startsWith('@')) continue;
    let depth = 0;
    let part = '';
    for (const ch of head.replace(/^@[^{]*\{/, '')) {
      if (ch === '(') depth++;
      if (ch === ')') depth--;
      if (ch === ',' && depth === 0) {
        out.push(part.trim());
        part = '';
      } else {
        part += ch;
      }
    }
    out.push(part.trim());
  }
  return out.map((s) => s.replace(/^.*\{\s*/s, '')).filter(Boolean);
}

test('every view has its own style sheet in its folder, and each of its rules names the view\'s prefix', () => {
  const folders = fs.readdirSync(views, { withFileTypes: true }).filter((d) => d.isDirectory()).map((d) => d.name).sort();
  assert.deepEqual(folders, Object.keys(kPrefixes).sort());
  const sheet = fs.readFileSync(path.join(root, 'web', 'src', 'styles.css'), 'utf8');
  for (const [view, prefix] of Object.entries(kPrefixes)) {
    assert.deepEqual(fs.readdirSync(path.join(views, view)).filter((f) => f.endsWith('.css')), [`${view}.css`], view);
    assert.match(sheet, new RegExp(`@import './views/${view}/${view}\\.css';`), `${view} is part of the page`);
    const list = selectors(fs.readFileSync(path.join(views, view, `${view}.css`), 'utf8'));
    assert.ok(list.length > 0, view);
    const strays = list.filter((s) => !s.includes(`.${prefix}`));
    assert.deepEqual(strays, [], `${view}.css rules without .${prefix}`);
  }
});

test('the shared parts name no view\'s classes', () => {
  const own = new RegExp(`\\.(${Object.values(kPrefixes).join('|')})[a-z]`);
  for (const part of ['base.css', 'frame.css']) {
    const strays = selectors(fs.readFileSync(path.join(styles, part), 'utf8')).filter((s) => own.test(s));
    assert.deepEqual(strays, [], part);
  }
});
