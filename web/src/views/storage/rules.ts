// The rules of the Storage view: drive roots and parents, shares, bars, the
// figures on disk and online only, and the suggestions' looks and lines. Pure:
// no DOM, no calls.
import { formatBytes, groupDigits } from '../../format';
import { driveOf, isPosix, trimPosix } from '../../rules';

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

export function suggestionLook(action: string): SuggestionLook {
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
