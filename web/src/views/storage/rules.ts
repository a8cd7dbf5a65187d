// The rules of the Storage view: drive roots and parents, shares, bars, the
// figures on disk and online only, the suggestions' looks and lines, and what
// changed since a snapshot. Pure: no DOM, no calls.
import { formatBytes, formatDate, groupDigits } from '../../format';
import { driveOf, isPosix, sameDrive, trimPosix } from '../../rules';
import type { CellLook } from '../../treemap';
import type { Comparison, FolderChange, SnapshotInfo, TreeNode } from '../../types/generated';

// A letter, a colon and at most one slash or backslash: C:, C:\ or C:/.
export function isWindowsDriveRoot(path: string): boolean {
  return /^[A-Za-z]:[\\/]?$/.test(path);
}

// Whether `path` is the root of a drive: a Windows drive root, or one of the
// mount points in `mounts`.
export function isDriveRoot(path: string, mounts: readonly string[]): boolean {
  if (isWindowsDriveRoot(path)) return true;
  if (!isPosix(path)) return false;
  const p = trimPosix(path);
  return mounts.some((m) => isPosix(m) && trimPosix(m) === p);
}

// The drive whose suggestions belong to a drive root: C: for C:\, the mount
// point itself on Linux.
export function suggestionDrive(root: string): string {
  return isPosix(root) ? trimPosix(root) : driveOf(root);
}

// The folder of a child, in the parent's own syntax.
export function childPath(parent: string, name: string): string {
  const sep = parent.includes('\\') || /^[A-Za-z]:/.test(parent) ? '\\' : '/';
  return parent.endsWith(sep) ? parent + name : parent + sep + name;
}

// The folder above `path`, or null where there is none (C:\, /).
export function parentOf(path: string): string | null {
  if (isPosix(path)) {
    const p = trimPosix(path);
    if (p === '/') return null;
    const slash = p.lastIndexOf('/');
    return slash <= 0 ? '/' : p.slice(0, slash);
  }
  const p = path.replace(/[\\/]+$/, '');
  if (p.length <= 2) return null;
  const slash = p.lastIndexOf('\\');
  return slash <= 2 ? p.slice(0, 3) : p.slice(0, slash);
}

// An entry's share of its folder: one decimal below 10 %, none from 10 %,
// "<0.1%" below 0.1 %. A folder total of 0 gives a share of 0.
export function shareText(size: number, total: number): string {
  const share = total > 0 ? (size / total) * 100 : 0;
  if (share < 0.1) return '<0.1%';
  if (share < 10) return `${share.toFixed(1)}%`;
  return `${Math.round(share)}%`;
}

// A bar's length in percent: the size against the first (largest) one, at
// least 1 %. A first size of 0 counts as 1.
export function barWidth(size: number, first: number): number {
  const base = first > 0 ? first : 1;
  return Math.min(100, Math.max(1, (size / base) * 100));
}

// Cluster slack and a file system's own records keep the bytes on disk a
// little apart from the size in every folder; only a gap past both of these
// (a compressed or sparse file, files online only) is worth a second figure.
const kOnDiskSlack = 64 * 1024;
const kOnDiskShare = 0.01;

// Whether the bytes on disk differ noticeably from the size: by more than
// 64 KiB and 1 % of the size, and so that the two read differently.
export function onDiskDiffers(size: number, allocated: number): boolean {
  const gap = Math.abs(allocated - size);
  return gap > kOnDiskSlack && gap > size * kOnDiskShare && formatBytes(allocated) !== formatBytes(size);
}

// The cloud a path lies in, by its folder names: OneDrive's own folder is
// "OneDrive", one for work or school "OneDrive - {organisation}".
export function cloudOf(path: string): string {
  return path.split(/[\\/]/).some((part) => /^onedrive(?: - .*)?$/i.test(part)) ? 'OneDrive' : '';
}

// "2.1 GB online only (OneDrive)" for a folder or file whose bytes are mostly
// online only; "" otherwise.
export function onlineOnlyText(path: string, size: number, cloud: number): string {
  if (cloud * 2 <= size) return '';
  const where = cloudOf(path);
  return `${formatBytes(cloud)} online only${where ? ` (${where})` : ''}`;
}

export interface SuggestionLook {
  icon: string;
  caption: string;
}

const kLooks: Record<string, SuggestionLook> = {
  cleanup: { icon: '🧹', caption: 'could free' },
  move: { icon: '📦', caption: 'could free' },
  uninstall: { icon: '🗑️', caption: 'could free' },
  review: { icon: '🔍', caption: 'uses' },
  manual: { icon: '📝', caption: 'uses' },
};

// A suggestion that opens Storage is a folder that grew: its size is the growth.
export function suggestionLook(action: string, view = ''): SuggestionLook {
  if (view === 'storage') return { icon: '📈', caption: 'grew by' };
  return kLooks[action] ?? { icon: '💡', caption: 'could free' };
}

export interface SafetyTag {
  kind: 'safe' | 'plain' | 'warn';
  text: string;
}

export function safetyTag(safety: string): SafetyTag | null {
  if (safety === 'safe') return { kind: 'safe', text: 'safe' };
  if (safety === 'review') return { kind: 'plain', text: 'your call' };
  if (safety === 'careful') return { kind: 'warn', text: 'check first' };
  return null;
}

const kFreeing = new Set(['cleanup', 'move', 'uninstall']);

// The line under "Suggestions for {drive}" when there are some.
export function suggestionSummary(list: ReadonlyArray<{ action: string; size: number }>): string {
  const sum = list.filter((s) => kFreeing.has(s.action)).reduce((n, s) => n + (s.size || 0), 0);
  let text = 'Biggest wins first.';
  if (sum > 0) text += ` Acting on the cleanup, move and uninstall items could free up to ${formatBytes(sum)}.`;
  return `${text} Nothing happens until you choose it.`;
}

export function skippedText(skipped: number): string {
  return skipped === 1
    ? "1 folder couldn't be read (permissions), so they aren't counted."
    : `${skipped} folders couldn't be read (permissions), so they aren't counted.`;
}

// "{files} files" under a folder's size, with the locale's digit grouping.
export function filesText(files: number): string {
  return `${groupDigits(files)} files`;
}

// ---- what changed since a snapshot

const kDay = 86_400_000;

// A path as two are compared: a Windows path ignores case and the kind of
// slash, and only a root keeps its trailing separator.
export function pathKey(path: string): string {
  if (isPosix(path)) return trimPosix(path);
  const p = path.replace(/\//g, '\\').toLowerCase();
  return /^[a-z]:\\*$/.test(p) ? `${p.slice(0, 2)}\\` : p.replace(/\\+$/, '');
}

// Whether `path` is `folder` or lies inside it.
export function isWithin(path: string, folder: string): boolean {
  const p = pathKey(path);
  const f = pathKey(folder);
  if (p === f) return true;
  const sep = isPosix(folder) ? '/' : '\\';
  return isPosix(path) === isPosix(folder) && p.startsWith(f.endsWith(sep) ? f : f + sep);
}

function takenAt(s: SnapshotInfo): number {
  return Date.parse(s.taken);
}

// What "Since" compares the drive with: the newest readable snapshot of the
// drive's root that is at least a day old, or null.
export function sinceSnapshot(list: readonly SnapshotInfo[], drive: string, mounts: readonly string[], now: number): SnapshotInfo | null {
  let best: SnapshotInfo | null = null;
  for (const s of list) {
    const at = takenAt(s);
    if (s.error !== undefined || Number.isNaN(at) || now - at < kDay) continue;
    if (!isDriveRoot(s.path, mounts) || !sameDrive(driveOf(s.path, mounts), drive)) continue;
    if (!best || at > takenAt(best)) best = s;
  }
  return best;
}

// What a snapshot is compared with in place of the folder as it is now: the
// newest readable snapshot of the same folder less than a day old (the one a
// drive's analysis keeps), so that no second walk is needed; null when none is.
export function freshSnapshot(list: readonly SnapshotInfo[], of: SnapshotInfo, now: number): SnapshotInfo | null {
  let best: SnapshotInfo | null = null;
  for (const s of list) {
    const at = takenAt(s);
    if (s.id === of.id || s.error !== undefined || Number.isNaN(at) || now - at >= kDay || at <= takenAt(of)) continue;
    if (pathKey(s.path) !== pathKey(of.path)) continue;
    if (!best || at > takenAt(best)) best = s;
  }
  return best;
}

// "+1.2 GB", "−300 MB" (a true minus sign), or "no change".
export function changeText(change: number): string {
  if (change > 0) return `+${formatBytes(change)}`;
  if (change < 0) return `\u2212${formatBytes(-change)}`;
  return 'no change';
}

export type Growth = { kind: 'new' } | { kind: 'grew' | 'shrank' | 'same'; change: number };

function bySign(change: number): Growth {
  return { kind: change > 0 ? 'grew' : change < 0 ? 'shrank' : 'same', change };
}

// How a folder changed, from a comparison's list: a folder listed is its own
// entry; one inside a new folder is new too; any other changed by what the
// outermost folders listed inside it did (a folder the list left out, past
// its largest changes, counts what it shows of the folder).
export function growthOf(path: string, changes: readonly FolderChange[]): Growth {
  const key = pathKey(path);
  if (changes.some((c) => c.kind === 'new' && isWithin(path, c.path))) return { kind: 'new' };
  const own = changes.find((c) => pathKey(c.path) === key);
  if (own) return bySign(own.change);
  const inside = changes.filter((c) => isWithin(c.path, path));
  const outermost = inside.filter((c) => !inside.some((d) => d !== c && pathKey(d.path) !== pathKey(c.path) && isWithin(c.path, d.path)));
  return bySign(outermost.reduce((n, c) => n + c.change, 0));
}

// What a rectangle's label says of its growth since `day`.
export function growthText(g: Growth, day: string): string {
  if (g.kind === 'new') return `new since ${day}`;
  if (g.kind === 'same') return `unchanged since ${day}`;
  return `${changeText(g.change)} since ${day}`;
}

// A rectangle of the pictures of `parent` coloured by its growth since `day`.
// Snapshots keep folders only, so a file, or the rest of the small items,
// has no growth to show. A comparison that left changes unlisted may have
// left out a folder's small ones, so no listed change is no proof of none.
export function cellGrowth(node: Pick<TreeNode, 'name' | 'isDir' | 'other'>, parent: string, c: Pick<Comparison, 'changes' | 'omitted'>, day: string): CellLook {
  if (!node.isDir || node.other) return { colour: 'unknown', words: 'not compared', mark: '' };
  const g = growthOf(childPath(parent, node.name), c.changes ?? []);
  if (g.kind === 'same' && c.omitted > 0) return { colour: 'same', words: `little or no change since ${day}`, mark: 'little change' };
  const mark = g.kind === 'new' ? 'new' : g.kind === 'same' ? 'unchanged' : changeText(g.change);
  return { colour: g.kind, words: growthText(g, day), mark };
}

// The key of the growth colours, in the order shown.
export const kGrowthKeys: readonly { colour: string; label: string }[] = [
  { colour: 'grew', label: 'Grew' },
  { colour: 'shrank', label: 'Shrank' },
  { colour: 'new', label: 'New since then' },
  { colour: 'same', label: 'Little or no change' },
  { colour: 'unknown', label: 'Files: not compared' },
];

export interface GrowthChoice {
  id: string;
  label: string;
}

// The snapshots a folder's growth can be measured from: the readable ones of
// the folder or of one holding it, in the list's order (newest first), each
// named by its day, and by its time too where two share a day.
export function growthChoices(list: readonly SnapshotInfo[], path: string, now: number, locale?: string): GrowthChoice[] {
  const usable = list.filter((s) => s.error === undefined && s.path !== '' && isWithin(path, s.path));
  const days = usable.map((s) => formatDate(s.taken, now, { locale }));
  return usable.map((s, i) => ({
    id: s.id,
    label: `Growth since ${days.indexOf(days[i]) === days.lastIndexOf(days[i]) ? days[i] : formatDate(s.taken, now, { time: true, locale })}`,
  }));
}

export interface Pair {
  // The two chosen, older first, when they can be compared.
  pair: [SnapshotInfo, SnapshotInfo] | null;
  hint: string;
}

// The snapshots chosen for comparing: two readable ones of the same folder.
export function pairOf(list: readonly SnapshotInfo[], chosen: readonly string[]): Pair {
  const picked = chosen.map((id) => list.find((s) => s.id === id)).filter((s): s is SnapshotInfo => s !== undefined && s.error === undefined);
  if (picked.length < 2) return { pair: null, hint: picked.length === 0 ? 'Choose two snapshots of one folder to see what changed between them.' : 'Choose one more.' };
  const [a, b] = picked;
  if (pathKey(a.path) !== pathKey(b.path)) return { pair: null, hint: 'These two are of different folders: choose two of the same folder.' };
  return { pair: takenAt(a) <= takenAt(b) ? [a, b] : [b, a], hint: '' };
}
