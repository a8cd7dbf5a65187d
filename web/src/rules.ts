// The rules more than one view follows: the two shapes of a path, which drive
// a path is on and where its root is, and the filter of program lists. Pure:
// no DOM, no calls.
//
// Paths come in two shapes. On Windows a drive is a letter and a colon; on
// Linux a drive is a mount point and paths start with "/". A path starting with
// "/" follows the POSIX rules, everything else the Windows rules.

export function isPosix(path: string): boolean {
  return path.startsWith('/');
}

export function trimPosix(path: string): string {
  return path.replace(/\/+$/, '') || '/';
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

// The folder that is a drive's root, as the views measure and search it: C:
// becomes C:\, a mount point stays itself.
export function driveRoot(mount: string): string {
  return /^[A-Za-z]:$/.test(mount) ? `${mount}\\` : mount;
}

// Whether two drives are the same one; Windows drive letters ignore case.
export function sameDrive(a: string, b: string): boolean {
  if (isPosix(a) || isPosix(b)) return trimPosix(a) === trimPosix(b);
  return a.toUpperCase() === b.toUpperCase();
}

// The filter of Apps and Move apps: name, a space and publisher contain the
// trimmed search text, ignoring case.
export function matchesFilter(name: string, publisher: string, query: string): boolean {
  const q = query.trim().toLowerCase();
  return `${name ?? ''} ${publisher ?? ''}`.toLowerCase().includes(q);
}
