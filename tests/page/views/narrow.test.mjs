// Every view in a narrow window (half a screen at high display scaling) and
// in the default one: at 480 px nothing runs off to the side, nothing is cut
// off by its card or overlaps another control, and the sidebar has become a
// bar whose buttons all show; screenshots of every view at 480 and 1100 px.
//   node --test tests/page/views/narrow.test.mjs
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { closeBrowser } from '../support/harness.mjs';
import { kViews, kViewTable, show } from '../support/every-view.mjs';

after(closeBrowser);

// What the page draws wrong in a narrow window, as sentences; empty when all is well.
function layoutFaults() {
  const faults = [];
  const width = window.innerWidth;
  const root = document.scrollingElement;
  if (root.scrollWidth > width) faults.push(`the page is ${root.scrollWidth} px wide in a ${width} px window`);
  const main = document.getElementById('main');
  if (main.scrollWidth > main.clientWidth + 1) faults.push(`the main area scrolls sideways (${main.scrollWidth} > ${main.clientWidth})`);
  const name = (el) => `${el.tagName.toLowerCase()}${el.className && typeof el.className === 'string' ? `.${el.className.trim().split(/\s+/).join('.')}` : ''} "${(el.innerText || el.getAttribute('aria-label') || el.placeholder || '').trim().slice(0, 30)}"`;
  const shown = (el) => {
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden' && !el.closest('[hidden], details:not([open]) > :not(summary)');
  };
  // Tables may scroll inside their own frame; everything else must fit.
  const controls = [...document.querySelectorAll('#main :is(button, input, select, h1, h2, .card, .panel, .tag, .notice, .tip), nav button')]
    .filter((el) => shown(el) && !el.closest('.table-scroll, .sr-only'))
    .filter((el) => !(el.matches('input[type="checkbox"]') && getComputedStyle(el).opacity === '0'));
  for (const el of controls) {
    const r = el.getBoundingClientRect();
    if (r.left < -0.5 || r.right > width + 0.5) faults.push(`${name(el)} runs outside the window (${Math.round(r.left)}..${Math.round(r.right)})`);
    const frame = el.parentElement?.closest('.card, .panel');
    if (frame) {
      const f = frame.getBoundingClientRect();
      if (r.left < f.left - 0.5 || r.right > f.right + 0.5) faults.push(`${name(el)} is cut off by its ${name(frame)}`);
    }
  }
  const small = controls.filter((el) => el.matches('button, input, select, .tag'));
  for (let i = 0; i < small.length; i++) {
    for (let j = i + 1; j < small.length; j++) {
      if (small[i].contains(small[j]) || small[j].contains(small[i])) continue;
      const a = small[i].getBoundingClientRect();
      const b = small[j].getBoundingClientRect();
      const x = Math.min(a.right, b.right) - Math.max(a.left, b.left);
      const y = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
      if (x > 1 && y > 1) faults.push(`${name(small[i])} overlaps ${name(small[j])}`);
    }
  }
  return faults;
}

for (const view of kViews) {
  test(`${view.key} at 480 px: whole, nothing outside the window, cut off or overlapping`, async () => {
    const h = await show(480, view);
    try {
      const { page } = h;
      assert.deepEqual(await page.evaluate(layoutFaults), []);
      await h.shot(`narrow-${view.key}-480`);
      assert.deepEqual(h.errors, []);
    } finally {
      await h.close();
    }
  });
}

test('every view at 1100 px, for the screenshots beside the narrow ones', async () => {
  for (const view of kViews) {
    const h = await show(1100, view);
    try {
      assert.deepEqual(await h.page.evaluate(layoutFaults), [], view.key);
      await h.shot(`wide-${view.key}-1100`);
    } finally {
      await h.close();
    }
  }
});

test('at 480 px the sidebar is a bar across the top: every view button shows, and keyboard focus is drawn', async () => {
  const h = await show(480, kViews[0]);
  try {
    const { page } = h;
    const nav = await page.getByRole('navigation', { name: 'Main' }).boundingBox();
    const main = await page.locator('#main').boundingBox();
    assert.ok(nav.width >= 470, `the bar spans the window (${nav.width} px)`);
    assert.ok(main.y >= nav.y + nav.height - 1, 'the main area starts under the bar');
    assert.ok(nav.height <= 170, `the bar leaves the window to the view (${nav.height} px)`);
    const buttons = page.locator('#views button');
    assert.equal(await buttons.count(), kViewTable.length);
    for (const b of await buttons.all()) {
      const r = await b.boundingBox();
      assert.ok(r.x >= 0 && r.x + r.width <= 480 && r.y >= 0 && r.y + r.height <= nav.y + nav.height, `${await b.innerText()} shows whole`);
    }
    await page.locator('#main').focus();
    await page.keyboard.press('Shift+Tab');
    const focused = await page.evaluate(() => {
      const el = document.activeElement;
      const style = getComputedStyle(el);
      return { text: el.textContent.trim(), outline: `${style.outlineStyle} ${style.outlineWidth}` };
    });
    assert.equal(focused.outline, 'solid 3px', `focus on "${focused.text}" is drawn`);
    await page.getByRole('button', { name: 'Cleanup', exact: true }).click();
    await page.getByRole('heading', { name: 'Cleanup', level: 1 }).waitFor();
    assert.deepEqual(await h.axe(), []);
  } finally {
    await h.close();
  }
});

test('the focus ring of a sidebar button is whole, in the bar and in the full sidebar', async () => {
  for (const width of [480, 1100]) {
    const h = await show(width, kViews[0]);
    try {
      const { page } = h;
      await page.getByRole('button', { name: 'Processes', exact: true }).focus();
      await page.keyboard.press('Shift+Tab');
      await page.keyboard.press('Tab');
      const cut = await page.evaluate(() => {
        const el = document.activeElement;
        const style = getComputedStyle(el);
        const ring = parseFloat(style.outlineWidth) + parseFloat(style.outlineOffset);
        const r = el.getBoundingClientRect();
        const sides = [];
        // The nearest ancestor that clips its content cuts the ring at its padding box.
        for (let box = el.parentElement; box; box = box.parentElement) {
          const s = getComputedStyle(box);
          if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
          const b = box.getBoundingClientRect();
          const left = b.left + box.clientLeft;
          const right = left + box.clientWidth;
          if (r.left - ring < left - 0.5) sides.push(`left by ${box.className}`);
          if (r.right + ring > right + 0.5) sides.push(`right by ${box.className}`);
          break;
        }
        return { text: el.textContent.trim(), outline: style.outlineStyle, sides };
      });
      assert.equal(cut.text, 'Processes');
      assert.equal(cut.outline, 'solid', `${width} px: the ring is drawn`);
      assert.deepEqual(cut.sides, [], `${width} px: the ring is cut`);
    } finally {
      await h.close();
    }
  }
});
