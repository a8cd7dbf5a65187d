// The rules of the Duplicates view: which copy a group keeps, what goes to
// the Recycle Bin, what is left after it, the words of the progress and the
// list saved as CSV. Pure: no DOM, no calls.
import { formatBytes, groupDigits } from '../../format';
import type { DuplicateFile, DuplicateGroup, DuplicatesProgress } from '../../types/generated';

// A group as the view holds it: the copy kept and the other copies the user
// unticked; every other copy is ticked to go.
export interface Pile {
  group: DuplicateGroup;
  keep: string;
  unticked: Set<string>;
}

// A time that does not parse counts as the newest, so a copy with a known
// age is kept before it.
function age(f: DuplicateFile): number {
  const t = Date.parse(f.modified);
  return Number.isNaN(t) ? Number.POSITIVE_INFINITY : t;
}

// The copy kept unless the user picks another: the shortest path, then the
// oldest, then the first in the group's order.
export function defaultKept(files: readonly DuplicateFile[]): string {
  let best: DuplicateFile | undefined;
  for (const f of files) {
    if (!best || f.path.length < best.path.length || (f.path.length === best.path.length && age(f) < age(best))) best = f;
  }
  return best?.path ?? '';
}

export function pilesOf(groups: readonly DuplicateGroup[] | null): Pile[] {
  return [...(groups ?? [])]
    .sort((a, b) => b.wasted - a.wasted)
    .map((group) => ({ group, keep: defaultKept(group.files), unticked: new Set<string>() }));
}

// The copies of a pile that go to the Recycle Bin, in the group's order.
export function ticked(p: Pile): string[] {
  return p.group.files.map((f) => f.path).filter((path) => path !== p.keep && !p.unticked.has(path));
}

export interface Send {
  keep: string;
  remove: string[];
  size: number;
}

// One call for each pile that has something ticked.
export function sendPlan(piles: readonly Pile[]): Send[] {
  return piles.map((p) => ({ keep: p.keep, remove: ticked(p), size: p.group.size })).filter((s) => s.remove.length > 0);
}

export function planCopies(plan: readonly Send[]): number {
  return plan.reduce((n, s) => n + s.remove.length, 0);
}

export function planBytes(plan: readonly Send[]): number {
  return plan.reduce((n, s) => n + s.size * s.remove.length, 0);
}

// The piles once the recycled copies are gone: a pile's waste shrinks with
// its copies, and a pile left with one copy is no duplicate any more.
export function withoutRecycled(piles: readonly Pile[], recycled: ReadonlySet<string>): Pile[] {
  const out: Pile[] = [];
  for (const p of piles) {
    const files = p.group.files.filter((f) => !recycled.has(f.path));
    if (files.length < 2) continue;
    if (files.length === p.group.files.length) {
      out.push(p);
      continue;
    }
    const group = { ...p.group, files, wasted: p.group.size * (files.length - 1) };
    out.push({ group, keep: files.some((f) => f.path === p.keep) ? p.keep : defaultKept(files), unticked: p.unticked });
  }
  return out;
}

export function wastedOf(piles: readonly Pile[]): number {
  return piles.reduce((n, p) => n + p.group.wasted, 0);
}

// How far a phase has come in percent, or null where its end is not known
// yet (while the folders are walked the files still to come are unknown).
export function progressPercent(p: DuplicatesProgress): number | null {
  if (p.phase === 'done') return 100;
  if (p.phase === 'walking') return null;
  const share = p.bytesTotal > 0 ? p.bytesDone / p.bytesTotal : p.filesTotal > 0 ? p.filesDone / p.filesTotal : null;
  return share === null ? null : Math.min(100, Math.max(0, share * 100));
}

export function progressText(p: DuplicatesProgress): string {
  const files = `${groupDigits(p.filesDone)} of ${groupDigits(p.filesTotal)} files`;
  switch (p.phase) {
    case 'walking':
      return `Listing files: ${groupDigits(p.filesDone)} found so far`;
    case 'comparing':
      return `Comparing files of the same size: ${files}`;
    case 'hashing':
      return `Reading their contents: ${formatBytes(p.bytesDone)} of ${formatBytes(p.bytesTotal)} (${files})`;
    default:
      return 'Putting the groups together';
  }
}

export function copiesText(n: number): string {
  return n === 1 ? '1 copy' : `${groupDigits(n)} copies`;
}

export function skippedText(skipped: number): string {
  return skipped === 1
    ? "1 place couldn't be read, so what it holds isn't counted."
    : `${groupDigits(skipped)} places couldn't be read, so what they hold isn't counted.`;
}

// A field as a spreadsheet reads it back and never runs: quoted with its
// quotes doubled, and one that would start a formula made text.
export function csvField(value: string | number): string {
  const text = String(value);
  const safe = /^[=+\-@\t\r]/.test(text) ? `'${text}` : text;
  return `"${safe.replace(/"/g, '""')}"`;
}

// Every copy of every pile, one line each: the pile's number, the size of a
// copy, its path and whether it is the one kept.
export function duplicatesCsv(piles: readonly Pile[]): string {
  const lines = [['group', 'size', 'path', 'kept'].map(csvField).join(',')];
  piles.forEach((p, i) => {
    for (const f of p.group.files) lines.push([i + 1, p.group.size, f.path, f.path === p.keep ? 'yes' : 'no'].map(csvField).join(','));
  });
  return `${lines.join('\r\n')}\r\n`;
}
