// The rules of the Move apps view: the default destination and the stage of a
// move. Pure: no DOM, no calls.
import { sameDrive } from '../../rules';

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
