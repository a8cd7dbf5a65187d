// The rules of the Old versions view: the line under its table. Pure: no DOM,
// no calls.
import { formatBytes } from '../../format';

// The line under the Old versions table.
export function oldVersionsTotals(list: ReadonlyArray<{ size: number }>): string {
  const n = list.length;
  const sum = list.reduce((s, o) => s + (o.size || 0), 0);
  let text = n === 1 ? `${n} older version` : `${n} older versions`;
  if (sum > 0) text += ` · about ${formatBytes(sum)} to free`;
  return `${text}. Sizes come from the installer when it records one, otherwise from the install folder.`;
}
