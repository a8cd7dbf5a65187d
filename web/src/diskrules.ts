// The rules behind the Storage, Apps, Move apps and Old versions views: paths,
// shares, sorting, the default destination and the summary lines. Pure: no DOM,
// no calls.
//
// Paths come in two shapes. On Windows a drive is a letter and a colon; on
// Linux a drive is a mount point and paths start with "/". A path starting with
// "/" follows the POSIX rules, everything else the Windows rules.
import { formatBytes, groupDigits } from './format';

function isPosix(path: string): boolean {
  return path.startsWith('/');
}

function trimPosix(path: string): string {
  return path.replace(/\/+$/, '') || '/';
}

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

// The drive a path is on, the one answer to "which drive" for every view: on
// Windows the letter and colon (C: for C:\Users), on Linux the longest of
// `mounts` that holds the path ("/" when none does).
export function driveOf(path: string, mounts: readonly string[] = []): string {
  if (!isPosix(path)) return /^[A-Za-z]:/.test(path) ? path.slice(0, 2) : '';
  const p = trimPosix(path);
  let best = '/';
  for (const m of mounts) {
    if (!isPosix(m)) continue;
    const mount = trimPosix(m);
    const holds = mount === '/' || p === mount || p.startsWith(`${mount}/`);
    if (holds && mount.length > best.length) best = mount;
  }
  return best;
}

// Whether two drives are the same one; Windows drive letters ignore case.
export function sameDrive(a: string, b: string): boolean {
  if (isPosix(a) || isPosix(b)) return trimPosix(a) === trimPosix(b);
  return a.toUpperCase() === b.toUpperCase();
}

// What "Analyse" measures for a drive: C: becomes C:\, a mount point itself.
export function analyseTarget(mount: string): string {
  return /^[A-Za-z]:$/.test(mount) ? `${mount}\\` : mount;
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

// The filter of Apps and Move apps: name, a space and publisher contain the
// trimmed search text, ignoring case.
export function matchesFilter(name: string, publisher: string, query: string): boolean {
  const q = query.trim().toLowerCase();
  return `${name ?? ''} ${publisher ?? ''}`.toLowerCase().includes(q);
}

export type AppSort = 'size' | 'name' | 'date';

const collator = new Intl.Collator();

// Largest first (programs of unknown size, 0, end up last), by name, or by
// install date newest first; ties go by name.
export function sortApps<T extends { name: string; size: number; installDate: string }>(list: readonly T[], sort: AppSort): T[] {
  const byName = (a: T, b: T) => collator.compare(a.name ?? '', b.name ?? '');
  const out = [...list];
  if (sort === 'name') return out.sort(byName);
  if (sort === 'date') {
    return out.sort((a, b) => {
      const da = a.installDate ?? '';
      const db = b.installDate ?? '';
      return da === db ? byName(a, b) : da < db ? 1 : -1;
    });
  }
  return out.sort((a, b) => (b.size || 0) - (a.size || 0) || byName(a, b));
}

// The destination drive: the previous choice while that drive is still there,
// else the one with the most free space that is not C:, else the first.
export function chooseDestination(drives: ReadonlyArray<{ mount: string; free: number }>, previous: string): string {
  if (drives.length === 0) return '';
  if (previous && drives.some((d) => d.mount === previous)) return previous;
  let best: { mount: string; free: number } | undefined;
  for (const d of drives) {
    if (sameDrive(d.mount, 'C:')) continue;
    if (!best || d.free > best.free) best = d;
  }
  return (best ?? drives[0]).mount;
}

const kStages: Record<string, string> = {
  checking: 'Checking…',
  copying: 'Copying',
  verifying: 'Verifying the copy…',
  switching: 'Linking the old location…',
  cleaning: 'Freeing space on the old drive…',
  done: 'Done',
};

// The stage label of a move's progress, with the percentage while copying.
export function stageText(stage: string, percent: number): string {
  const label = kStages[stage] ?? stage;
  return stage === 'copying' ? `${label} ${Math.round(percent || 0)}%` : label;
}

// The line under the Old versions table.
export function oldVersionsTotals(list: ReadonlyArray<{ size: number }>): string {
  const n = list.length;
  const sum = list.reduce((s, o) => s + (o.size || 0), 0);
  let text = n === 1 ? `${n} older version` : `${n} older versions`;
  if (sum > 0) text += ` · about ${formatBytes(sum)} to free`;
  return `${text}. Sizes come from the installer when it records one, otherwise from the install folder.`;
}

// "{files} files" under a folder's size, with the locale's digit grouping.
export function filesText(files: number): string {
  return `${groupDigits(files)} files`;
}
