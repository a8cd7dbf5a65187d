// The Duplicates view with fixtures: the search and its progress, cancelling,
// choosing the copy kept, the Recycle Bin, the list saved, the way in from
// Storage.
//   node --test tests/page/views/duplicates.test.mjs
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { openPage, closeBrowser, machine, fail, pending } from '../support/harness.mjs';

after(closeBrowser);

const MiB = 1024 ** 2;
const GiB = 1024 ** 3;

const copy = (path, modified = '2025-01-01T00:00:00Z') => ({ path, modified });
const group = (size, ...files) => ({ size, wasted: size * (files.length - 1), files });
const answer = (path, groups, more = {}) => ({
  path, groups, wastedBytes: (groups ?? []).reduce((n, g) => n + g.wasted, 0), filesScanned: 4321, bytesRead: 9 * GiB, partial: false, skipped: 0, ...more,
});

// Four groups, largest waste first: videos kept by their shortest path, the
// photos by the oldest of two paths of one length.
const videos = group(2 * GiB, copy('C:\\Users\\ana\\Videos\\trip.mkv'), copy('C:\\Users\\ana\\Downloads\\trip.mkv'), copy('C:\\Old\\trip.mkv'));
const photos = group(300 * MiB, copy('C:\\Users\\ana\\Pictures\\b.zip', '2025-06-01T00:00:00Z'), copy('C:\\Users\\ana\\Pictures\\a.zip', '2021-06-01T00:00:00Z'));
const songs = group(100 * MiB, copy('C:\\Music\\song.flac'), copy('C:\\Music\\Copy of song.flac'));
const notes = group(20 * MiB, copy('C:\\Docs\\notes.pdf'), copy('C:\\Docs\\notes (2).pdf'));
const found = answer('C:\\', [videos, photos, songs, notes]);

const fixtures = { ...machine, FindDuplicates: found, CancelDuplicates: null, RecycleDuplicates: { recycled: [], freed: 0, refused: [] } };

async function openDuplicates(options = {}) {
  const h = await openPage({ fixtures: { ...fixtures, ...options.fixtures }, viewport: options.viewport, colorScheme: options.colorScheme });
  await h.page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Duplicates' }).click();
  await h.page.getByRole('heading', { name: 'Duplicates', level: 1 }).waitFor();
  // The first drive fills the folder once the drives are known.
  await h.page.waitForFunction(() => document.querySelector('#du-folder')?.value);
  return h;
}

const findButton = (page) => page.locator('[data-find]');
const sendButton = (page) => page.locator('[data-send-all]');
const groups = (page) => page.locator('.du-group');

// The words of the label around the control that has the keyboard, as a
// screen reader reads them.
const focusedLabel = (page) => page.evaluate(() => document.activeElement?.closest('label')?.textContent);

async function search(page) {
  await findButton(page).click();
  await page.locator('.du-summary').waitFor();
}

// Each group as its heading and, for each copy, [path, kept, ticked], ticked
// null where the copy has no box.
function drawn(page) {
  return groups(page).evaluateAll((list) =>
    list.map((g) => [
      g.querySelector('h2').innerText,
      ...[...g.querySelectorAll('.du-copy')].map((c) => {
        const box = c.querySelector('input[type="checkbox"]');
        return [c.querySelector('.du-path').innerText, c.querySelector('input[type="radio"]').checked, box ? box.checked : null];
      }),
    ]),
  );
}

test('before a search: the drives, the first one in the folder field, the options, and a word on what to do', async () => {
  const h = await openDuplicates();
  try {
    const { page } = h;
    await page.getByText('Pick a drive or type a folder, then choose Find duplicates.').waitFor();
    assert.deepEqual(await page.getByLabel('Drive').locator('option').allInnerTexts(), ['C: · 364 GB used of 476 GB', 'D: · 231 GB used of 931 GB']);
    assert.equal(await page.getByLabel('Folder').inputValue(), 'C:\\');
    assert.deepEqual(await page.getByLabel('Files of at least').locator('option').allInnerTexts(), ['Any size', '1 MB', '10 MB', '100 MB']);
    assert.equal(await page.getByLabel('Files of at least').inputValue(), String(MiB));
    assert.equal(await page.getByLabel('Include hidden files').isChecked(), true);
    assert.equal(await page.getByRole('button', { name: 'Cancel' }).count(), 0, 'no Cancel before a search');
    // Picking a drive puts its root in the folder field.
    await page.getByLabel('Drive').selectOption('D:');
    assert.equal(await page.getByLabel('Folder').inputValue(), 'D:\\');
    assert.deepEqual(h.calls('FindDuplicates'), []);
    assert.deepEqual(await h.axe('main'), []);
    await h.shot('duplicates-empty-1100');
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('a search shows its progress phase by phase, then the groups with the copy each keeps', async () => {
  const answerLater = pending();
  const h = await openDuplicates({ fixtures: { FindDuplicates: answerLater } });
  try {
    const { page } = h;
    await page.getByLabel('Folder').fill('D:\\Photos');
    await page.getByLabel('Files of at least').selectOption({ label: '10 MB' });
    await page.getByLabel('Include hidden files').uncheck();
    await findButton(page).click();
    await h.waitCalls('FindDuplicates');
    assert.deepEqual(h.calls('FindDuplicates'), [['D:\\Photos', { minSize: 10 * MiB, includeHidden: false }]]);
    assert.equal(await findButton(page).isDisabled(), true);
    assert.equal(await page.getByRole('button', { name: 'Cancel' }).isVisible(), true);

    const bar = page.getByRole('progressbar', { name: 'Search progress' });
    const phases = [
      [{ phase: 'walking', filesDone: 1200, filesTotal: 1200, bytesDone: 0, bytesTotal: 0 }, 'Listing files: 1,200 found so far…', null],
      [{ phase: 'comparing', filesDone: 50, filesTotal: 200, bytesDone: GiB, bytesTotal: 4 * GiB }, 'Comparing files of the same size: 50 of 200 files · 25%', '25'],
      [{ phase: 'hashing', filesDone: 30, filesTotal: 40, bytesDone: 3 * GiB, bytesTotal: 4 * GiB }, 'Reading their contents: 3.0 GB of 4.0 GB (30 of 40 files) · 75%', '75'],
      [{ phase: 'done', filesDone: 40, filesTotal: 40, bytesDone: 4 * GiB, bytesTotal: 4 * GiB }, 'Putting the groups together · 100%', '100'],
    ];
    for (const [payload, words, now] of phases) {
      h.emit('duplicates:progress', payload);
      await page.locator('.du-run-words').getByText(words, { exact: true }).waitFor();
      assert.equal(await bar.getAttribute('aria-valuenow'), now, payload.phase);
      assert.equal(await bar.getAttribute('aria-valuetext'), words);
      if (payload.phase === 'hashing') {
        assert.deepEqual(await h.axe('main'), []);
        await h.shot('duplicates-progress-1100');
      }
    }

    answerLater.resolve(answer('D:\\Photos', [videos, photos, songs], { skipped: 2 }));
    await page.locator('.du-summary').waitFor();
    assert.equal(await bar.count(), 0, 'the progress is gone');
    assert.equal(await page.getByRole('button', { name: 'Cancel' }).count(), 0);
    assert.equal(await findButton(page).isDisabled(), false);
    assert.equal(
      await page.locator('.du-summary p').innerText(),
      '4.4 GB wasted by 3 groups of copies in D:\\Photos. 4,321 files scanned.',
    );
    await page.getByText("2 places couldn't be read, so what they hold isn't counted.").waitFor();
    assert.equal(await page.getByText('Stopped early').count(), 0);
    assert.deepEqual(await drawn(page), [
      ['3 copies of 2.0 GB\nwastes 4.0 GB', ['C:\\Users\\ana\\Videos\\trip.mkv', false, true], ['C:\\Users\\ana\\Downloads\\trip.mkv', false, true], ['C:\\Old\\trip.mkv', true, null]],
      ['2 copies of 300 MB\nwastes 300 MB', ['C:\\Users\\ana\\Pictures\\b.zip', false, true], ['C:\\Users\\ana\\Pictures\\a.zip', true, null]],
      ['2 copies of 100 MB\nwastes 100 MB', ['C:\\Music\\song.flac', true, null], ['C:\\Music\\Copy of song.flac', false, true]],
    ]);
    assert.equal(await sendButton(page).innerText(), 'Send 4 copies to the Recycle Bin (frees 4.4 GB)');
    assert.equal(await page.getByRole('button', { name: 'Show more' }).count(), 0);
    assert.deepEqual(await h.axe('main'), []);
    await h.shot('duplicates-groups-1100');
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('Cancel stops the search, which answers what it confirmed so far and says so', async () => {
  const answerLater = pending();
  const h = await openDuplicates({ fixtures: { FindDuplicates: answerLater, CancelDuplicates: pending() } });
  try {
    const { page } = h;
    const focused = () => page.evaluate(() => document.activeElement?.textContent);
    // From the keyboard: Find hands it to Cancel, and Cancel back to Find.
    await findButton(page).focus();
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: 'Cancel' }).waitFor();
    assert.equal(await focused(), 'Cancel');
    await page.keyboard.press('Enter');
    await h.waitCalls('CancelDuplicates');
    const stopping = page.getByRole('button', { name: 'Stopping…' });
    assert.equal(await stopping.getAttribute('aria-disabled'), 'true');
    assert.equal(await focused(), 'Stopping…');
    await page.keyboard.press('Enter');
    assert.deepEqual(h.calls('CancelDuplicates'), [[]], 'one cancel while it stops');
    answerLater.resolve(answer('C:\\', [videos], { partial: true }));
    await page.locator('.notice').getByText('Stopped early: these are the duplicates found so far.').waitFor();
    assert.equal(await focused(), 'Find duplicates');
    assert.equal(await groups(page).count(), 1);
    assert.equal(await page.getByRole('button', { name: /^(Cancel|Stopping…)$/ }).count(), 0, 'no Cancel once the answer is in');
    assert.deepEqual(h.calls('CancelDuplicates'), [[]]);
    assert.deepEqual(await h.axe('main'), []);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('the answers with nothing to show: no duplicates, and a failed search', async () => {
  const cases = [
    [answer('C:\\', null), 'No duplicates found in C:\\. 4,321 files scanned.', '.du-summary p'],
    [fail("that folder isn't available"), "that folder isn't available", '.du-body .error'],
  ];
  for (const [fixture, text, where] of cases) {
    const h = await openDuplicates({ fixtures: { FindDuplicates: fixture } });
    try {
      const { page } = h;
      await findButton(page).click();
      await page.locator(where).getByText(text, { exact: true }).waitFor();
      assert.equal(await sendButton(page).count(), 0, text);
      assert.equal(await page.getByRole('button', { name: 'Save list…' }).count(), 0, text);
      assert.equal(await page.getByRole('progressbar').count(), 0, text);
      assert.equal(await findButton(page).isDisabled(), false, text);
      assert.deepEqual(await h.axe('main'), []);
    } finally {
      await h.close();
    }
  }
});

test('another copy kept, copies unticked, then the Recycle Bin group by group, with what was freed and what was refused', async () => {
  const order = [];
  let first;
  const recycle = ([keep, remove]) => {
    order.push(`start ${keep}`);
    const done = (value) => {
      order.push(`end ${keep}`);
      return value;
    };
    if (keep === 'C:\\Users\\ana\\Downloads\\trip.mkv') {
      first = pending();
      return first().then(done);
    }
    if (keep === 'C:\\Music\\song.flac') return done({ recycled: [], freed: 0, refused: [{ path: remove[0], reason: 'The file is open in another program.' }] });
    return done(fail('the Recycle Bin is not available on this drive'));
  };
  const h = await openDuplicates({ fixtures: { RecycleDuplicates: recycle } });
  try {
    const { page } = h;
    await search(page);
    // Keeping the Downloads copy gives the copy kept before a box, ticked.
    await page.getByRole('radio', { name: 'Keep C:\\Users\\ana\\Downloads\\trip.mkv' }).check();
    // The photos keep one copy and recycle none.
    await page.getByRole('checkbox', { name: 'Recycle C:\\Users\\ana\\Pictures\\b.zip' }).uncheck();
    const [videosDrawn, photosDrawn] = await drawn(page);
    assert.deepEqual(videosDrawn.slice(1), [['C:\\Users\\ana\\Videos\\trip.mkv', false, true], ['C:\\Users\\ana\\Downloads\\trip.mkv', true, null], ['C:\\Old\\trip.mkv', false, true]]);
    assert.deepEqual(photosDrawn.slice(1), [['C:\\Users\\ana\\Pictures\\b.zip', false, false], ['C:\\Users\\ana\\Pictures\\a.zip', true, null]]);
    assert.equal(await sendButton(page).innerText(), 'Send 4 copies to the Recycle Bin (frees 4.1 GB)');

    // Saying no sends nothing.
    page.once('dialog', (d) => void d.dismiss());
    await sendButton(page).click();
    assert.deepEqual(h.calls('RecycleDuplicates'), []);

    let question = '';
    page.once('dialog', (d) => {
      question = d.message();
      void d.accept();
    });
    await sendButton(page).click();
    await h.waitCalls('RecycleDuplicates');
    assert.equal(question, 'Send 4 copies to the Recycle Bin? This frees 4.1 GB. One copy of each group stays where it is, and you can restore the others from the Recycle Bin.');
    const busy = page.getByRole('button', { name: 'Sending to the Recycle Bin…' });
    assert.equal(await busy.isDisabled(), true);
    assert.equal(await page.getByRole('checkbox', { name: 'Recycle C:\\Old\\trip.mkv' }).isDisabled(), true, 'no change while sending');
    assert.equal(await findButton(page).isDisabled(), true);
    first.resolve({ recycled: ['C:\\Users\\ana\\Videos\\trip.mkv', 'C:\\Old\\trip.mkv'], freed: 4 * GiB, refused: [] });
    await page.locator('.du-outcome-panel').waitFor();

    assert.deepEqual(h.calls('RecycleDuplicates'), [
      ['C:\\Users\\ana\\Downloads\\trip.mkv', ['C:\\Users\\ana\\Videos\\trip.mkv', 'C:\\Old\\trip.mkv']],
      ['C:\\Music\\song.flac', ['C:\\Music\\Copy of song.flac']],
      ['C:\\Docs\\notes.pdf', ['C:\\Docs\\notes (2).pdf']],
    ]);
    assert.deepEqual(order, [
      'start C:\\Users\\ana\\Downloads\\trip.mkv', 'end C:\\Users\\ana\\Downloads\\trip.mkv',
      'start C:\\Music\\song.flac', 'end C:\\Music\\song.flac',
      'start C:\\Docs\\notes.pdf', 'end C:\\Docs\\notes.pdf',
    ], 'one group at a time');
    const outcome = page.locator('.du-outcome-panel');
    assert.deepEqual(
      (await outcome.innerText()).split('\n').filter(Boolean),
      [
        'Freed 4.0 GB: 2 copies went to the Recycle Bin. The space is free for good once the bin is emptied.',
        '2 copies were not sent:',
        'C:\\Music\\Copy of song.flac',
        'The file is open in another program.',
        'C:\\Docs\\notes (2).pdf',
        'the Recycle Bin is not available on this drive',
      ],
    );
    // The videos are down to one copy and go; the refused copies stay listed.
    assert.deepEqual((await drawn(page)).map((g) => g[0]), ['2 copies of 300 MB\nwastes 300 MB', '2 copies of 100 MB\nwastes 100 MB', '2 copies of 20.0 MB\nwastes 20.0 MB']);
    assert.equal(await page.locator('.du-summary b').innerText(), '420 MB');
    assert.equal(await sendButton(page).innerText(), 'Send 2 copies to the Recycle Bin (frees 120 MB)');
    assert.equal(await findButton(page).isDisabled(), false);
    assert.deepEqual(await h.axe('main'), []);
    await h.shot('duplicates-recycled-1100');
    assert.deepEqual(h.errors.filter((e) => !e.startsWith('Failed to load resource')), []);
  } finally {
    await h.close();
  }
});

test('the keyboard: Enter in the folder searches, arrows choose the copy kept, Space unticks, Enter sends', async () => {
  const h = await openDuplicates();
  try {
    const { page } = h;
    await page.getByLabel('Folder').focus();
    await page.keyboard.press('Enter');
    await page.locator('.du-summary').waitFor();
    await page.getByRole('radio', { name: 'Keep C:\\Old\\trip.mkv' }).focus();
    await page.keyboard.press('ArrowUp');
    assert.equal(await focusedLabel(page), 'Keep C:\\Users\\ana\\Downloads\\trip.mkv');
    assert.equal(await page.getByRole('radio', { name: 'Keep C:\\Users\\ana\\Downloads\\trip.mkv' }).isChecked(), true);
    // Tab leaves the choice for the next box, the copy kept before.
    await page.keyboard.press('Tab');
    assert.equal(await focusedLabel(page), 'Recycle C:\\Old\\trip.mkv');
    assert.equal(await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle), 'solid');
    await page.keyboard.press('Space');
    assert.equal(await page.getByRole('checkbox', { name: 'Recycle C:\\Old\\trip.mkv' }).isChecked(), false);
    assert.equal(await sendButton(page).innerText(), 'Send 4 copies to the Recycle Bin (frees 2.4 GB)');
    page.once('dialog', (d) => void d.accept());
    await sendButton(page).focus();
    await page.keyboard.press('Enter');
    await h.waitCalls('RecycleDuplicates', 4);
    assert.deepEqual(h.calls('RecycleDuplicates')[0], ['C:\\Users\\ana\\Downloads\\trip.mkv', ['C:\\Users\\ana\\Videos\\trip.mkv']]);
    // The list is drawn again under the keyboard, which goes on from the outcome.
    await page.locator('.du-outcome-panel').waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.className), 'panel du-outcome-panel');
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('a long list shows 200 groups at a time; Show more adds the next and takes the keyboard there', async () => {
  const many = Array.from({ length: 450 }, (_, i) => group((1000 - i) * MiB, copy(`C:\\f\\${i}.bin`), copy(`C:\\g\\${i}.bin`)));
  const h = await openDuplicates({ fixtures: { FindDuplicates: answer('C:\\', many) } });
  try {
    const { page } = h;
    await search(page);
    const more = page.getByRole('button', { name: 'Show more' });
    const steps = [
      [200, 'Showing the 200 groups that waste the most, of 450. Only the groups shown are sent to the Recycle Bin.', 'Send 200 copies'],
      [400, 'Showing the 400 groups that waste the most, of 450. Only the groups shown are sent to the Recycle Bin.', 'Send 400 copies'],
    ];
    for (const [count, line, send] of steps) {
      assert.equal(await groups(page).count(), count);
      assert.equal(await page.locator('.du-more .small').innerText(), line);
      assert.ok((await sendButton(page).innerText()).startsWith(send), send);
      await more.click();
      assert.equal(await focusedLabel(page), `Keep C:\\f\\${count}.bin`);
    }
    assert.equal(await groups(page).count(), 450);
    assert.equal(await more.count(), 0);
    assert.ok((await sendButton(page).innerText()).startsWith('Send 450 copies'));
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('Save list… downloads the groups as CSV, every field quoted, the copy kept as chosen', async () => {
  const odd = group(5, copy('C:\\Reports\\Q1 "final", v2.xlsx'), copy('C:\\Reports\\=SUM.xlsx'));
  const h = await openDuplicates({ fixtures: { FindDuplicates: answer('C:\\', [photos, odd]) } });
  try {
    const { page } = h;
    await search(page);
    await page.getByRole('radio', { name: 'Keep C:\\Users\\ana\\Pictures\\b.zip' }).check();
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Save list…' }).click()]);
    assert.equal(download.suggestedFilename(), 'duplicates.csv');
    const text = fs.readFileSync(await download.path(), 'utf8');
    assert.equal(
      text,
      [
        '\ufeff"group","size","path","kept"',
        `"1","${300 * MiB}","C:\\Users\\ana\\Pictures\\b.zip","yes"`,
        `"1","${300 * MiB}","C:\\Users\\ana\\Pictures\\a.zip","no"`,
        '"2","5","C:\\Reports\\Q1 ""final"", v2.xlsx","no"',
        '"2","5","C:\\Reports\\=SUM.xlsx","yes"',
        '',
      ].join('\r\n'),
    );
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('Storage\'s "Find duplicates here" opens Duplicates on the folder shown and searches it', async () => {
  const folder = (path) => ({ path, total: 10 * GiB, partial: false, skipped: 0, allocated: 10 * GiB, cloud: 0, entries: [
    { name: 'Users', path: 'C:\\Users', size: 10 * GiB, files: 12, isDir: true, hint: '', allocated: 10 * GiB, cloud: 0 },
  ] });
  const h = await openPage({
    fixtures: {
      ...fixtures,
      AnalyzeFolder: ([path]) => folder(path),
      AnalyzeTree: fail('no pictures here'),
      GetStorageSuggestions: null,
      FindDuplicates: answer('C:\\Users', [videos]),
    },
  });
  try {
    const { page } = h;
    await page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Storage' }).click();
    await page.locator('[data-drive] option').first().waitFor({ state: 'attached' });
    const here = page.getByRole('button', { name: 'Find duplicates here' });
    assert.equal(await here.isDisabled(), true, 'no folder shown yet');
    await page.getByRole('button', { name: 'Analyse' }).click();
    await page.getByRole('button', { name: 'Open folder Users' }).click();
    await page.locator('.sg-where').getByText('C:\\Users', { exact: true }).waitFor();
    await here.click();
    await page.getByRole('heading', { name: 'Duplicates', level: 1 }).waitFor();
    assert.equal(await page.locator('#views [aria-current="page"]').innerText(), 'Duplicates');
    await page.locator('.du-summary').waitFor();
    assert.deepEqual(h.calls('FindDuplicates'), [['C:\\Users', { minSize: MiB, includeHidden: true }]]);
    assert.equal(await page.getByLabel('Folder').inputValue(), 'C:\\Users');
    assert.equal(await page.getByLabel('Drive').inputValue(), 'C:');
    assert.deepEqual(h.errors.filter((e) => !e.startsWith('Failed to load resource')), []);
  } finally {
    await h.close();
  }
});

test('leaving the view while it searches stops the search, and its late answer draws nothing', async () => {
  const answerLater = pending();
  const h = await openDuplicates({ fixtures: { FindDuplicates: answerLater } });
  try {
    const { page } = h;
    await findButton(page).click();
    await h.waitCalls('FindDuplicates');
    await page.getByRole('navigation', { name: 'Main' }).getByRole('button', { name: 'Overview' }).click();
    await h.waitCalls('CancelDuplicates');
    answerLater.resolve(found);
    await page.getByRole('heading', { name: 'Overview', level: 1 }).waitFor();
    await page.waitForTimeout(300);
    assert.equal(await page.locator('.du-group').count(), 0);
    assert.deepEqual(h.errors, []);
  } finally {
    await h.close();
  }
});

test('480 px and dark: the groups fit and read well', async () => {
  for (const [viewport, colorScheme, name] of [[{ width: 480, height: 800 }, 'light', 'duplicates-groups-480'], [{ width: 1100, height: 800 }, 'dark', 'duplicates-groups-dark']]) {
    const h = await openDuplicates({ viewport, colorScheme, fixtures: { GetPrefs: { ...machine.GetPrefs, appearance: 'system' } } });
    try {
      const { page } = h;
      await search(page);
      assert.equal(await page.locator('main').evaluate((m) => m.scrollWidth - m.clientWidth), 0, `${name}: no sideways scrolling`);
      assert.deepEqual(await h.axe('main'), [], name);
      await groups(page).first().scrollIntoViewIfNeeded();
      await h.shot(name);
    } finally {
      await h.close();
    }
  }
});
