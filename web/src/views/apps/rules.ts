// The rules of the Apps view: the orders of the list. Pure: no DOM, no calls.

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
