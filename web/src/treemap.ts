// A squarified treemap of one folder's children: rectangles with areas in
// proportion to bytes, laid out in rows whose rectangles stay as near square
// as the sizes allow, and drawn as SVG. Pure: no DOM.
import { formatBytes } from './format';
import { Fragment, html } from './html';
import type { TreeNode } from './types/generated';

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface Placed<T> {
  item: T;
  rect: Rect;
}

// The worst aspect ratio in a row of areas laid along a side of `side`.
function worst(sum: number, max: number, min: number, side: number): number {
  const s2 = sum * sum;
  const side2 = side * side;
  return Math.max((side2 * max) / s2, s2 / (side2 * min));
}

// Items of size 0 take no room and are left out.
export function squarify<T>(items: readonly T[], size: (t: T) => number, rect: Rect): Placed<T>[] {
  const sized = items.filter((t) => size(t) > 0);
  const total = sized.reduce((a, t) => a + size(t), 0);
  if (total <= 0 || rect.w <= 0 || rect.h <= 0) return [];
  const scale = (rect.w * rect.h) / total;
  const areas = [...sized].sort((a, b) => size(b) - size(a)).map((item) => ({ item, area: size(item) * scale }));
  const out: Placed<T>[] = [];
  let r = { ...rect };
  let i = 0;
  while (i < areas.length) {
    const side = Math.min(r.w, r.h);
    let sum = areas[i].area;
    let max = sum;
    let min = sum;
    let j = i + 1;
    // Add to the row while that makes its worst rectangle no worse.
    while (j < areas.length) {
      const a = areas[j].area;
      if (worst(sum + a, Math.max(max, a), Math.min(min, a), side) > worst(sum, max, min, side)) break;
      sum += a;
      max = Math.max(max, a);
      min = Math.min(min, a);
      j++;
    }
    // The last row takes what is left, so rounding never leaves a gap.
    const last = j === areas.length;
    if (r.w >= r.h) {
      const width = last ? r.w : sum / r.h;
      let y = r.y;
      for (const { item, area } of areas.slice(i, j)) {
        const h = (area / sum) * r.h;
        out.push({ item, rect: { x: r.x, y, w: width, h } });
        y += h;
      }
      r = { x: r.x + width, y: r.y, w: r.w - width, h: r.h };
    } else {
      const height = last ? r.h : sum / r.w;
      let x = r.x;
      for (const { item, area } of areas.slice(i, j)) {
        const w = (area / sum) * r.w;
        out.push({ item, rect: { x, y: r.y, w, h: height } });
        x += w;
      }
      r = { x: r.x, y: r.y + height, w: r.w, h: r.h - height };
    }
    i = j;
  }
  return out;
}

// The kinds a rectangle is coloured by, with the extensions of each.
export const kKinds: readonly { kind: string; label: string; exts: readonly string[] }[] = [
  { kind: 'folder', label: 'Folders', exts: [] },
  { kind: 'video', label: 'Videos', exts: ['.mp4', '.mkv', '.avi', '.mov', '.wmv', '.webm', '.m4v', '.mpg', '.mpeg'] },
  { kind: 'image', label: 'Pictures', exts: ['.jpg', '.jpeg', '.png', '.gif', '.bmp', '.heic', '.webp', '.tif', '.tiff', '.raw', '.psd'] },
  { kind: 'audio', label: 'Music and sound', exts: ['.mp3', '.flac', '.wav', '.m4a', '.aac', '.ogg', '.wma'] },
  { kind: 'archive', label: 'Archives and disk images', exts: ['.zip', '.7z', '.rar', '.gz', '.tar', '.iso', '.img', '.vhd', '.vhdx', '.cab', '.xz', '.bz2'] },
  { kind: 'program', label: 'Programs and libraries', exts: ['.exe', '.dll', '.msi', '.sys', '.so', '.pak', '.bin', '.dat'] },
  { kind: 'document', label: 'Documents', exts: ['.pdf', '.doc', '.docx', '.xls', '.xlsx', '.ppt', '.pptx', '.txt', '.odt', '.csv', '.epub'] },
  { kind: 'other', label: 'Other files', exts: [] },
];

export function extOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot <= 0 ? '' : name.slice(dot).toLowerCase();
}

export function kindOf(node: Pick<TreeNode, 'name' | 'isDir' | 'other'>): string {
  if (node.isDir) return 'folder';
  if (node.other) return 'other';
  const ext = extOf(node.name);
  return kKinds.find((k) => k.exts.includes(ext))?.kind ?? 'other';
}

export function nodeLabel(n: TreeNode): string {
  if (n.other) return `${n.files} smaller items`;
  return n.name;
}

// What a rectangle's area stands for: the bytes of its files, or the space
// they take on disk (a compressed or sparse file less, one online only none).
export type Measure = 'size' | 'allocated';

function bytesText(n: TreeNode, measure: Measure): string {
  return measure === 'allocated' ? `${formatBytes(n.allocated)} on disk` : formatBytes(n.size);
}

// The rectangles of a node's children in a box of `width` by `height`.
export function layout(node: TreeNode, width: number, height: number, measure: Measure): Placed<TreeNode>[] {
  return squarify(node.children ?? [], (c) => c[measure], { x: 0, y: 0, w: width, h: height });
}

// What a rectangle is coloured by, what its accessible label says of that
// beyond its name and size, and the few words drawn after its size, so the
// colour never speaks alone ("" for nothing more).
export interface CellLook {
  colour: string;
  words: string;
  mark: string;
}

export type Look = (node: TreeNode) => CellLook;

const byKind: Look = (node) => ({ colour: kindOf(node), words: '', mark: '' });

// The SVG: one rectangle per child, labelled where the label fits; the one
// at `focus` takes the keyboard (a roving tabindex). Folders that can be
// opened carry data-zoom with their index. `look` colours them, by kind
// unless it says otherwise.
export function treemapSvg(node: TreeNode, placed: readonly Placed<TreeNode>[], width: number, height: number, focus: number, measure: Measure, look: Look = byKind): Fragment {
  const cells = placed.map(({ item, rect }, i) => {
    const label = nodeLabel(item);
    const fits = rect.w > 60 && rect.h > 30;
    const { colour, words, mark } = look(item);
    const name = `${label}, ${bytesText(item, measure)}${item.isDir ? ', folder' : ''}${words ? `, ${words}` : ''}`;
    return html`<g class="sg-tm-cell sg-tm-${colour}" role="listitem" tabindex="${i === focus ? 0 : -1}" data-cell="${i}"${item.isDir && !item.other ? html` data-zoom="${i}"` : ''} aria-label="${name}">
      <title>${name}</title>
      <rect x="${rect.x.toFixed(2)}" y="${rect.y.toFixed(2)}" width="${Math.max(0, rect.w).toFixed(2)}" height="${Math.max(0, rect.h).toFixed(2)}" rx="3"></rect>
      ${fits ? html`<text x="${(rect.x + 6).toFixed(2)}" y="${(rect.y + 17).toFixed(2)}">${clip(label, rect.w)}</text><text class="sg-tm-size" x="${(rect.x + 6).toFixed(2)}" y="${(rect.y + 31).toFixed(2)}">${rect.h > 44 ? clip(mark ? `${formatBytes(item[measure])} · ${mark}` : formatBytes(item[measure]), rect.w) : ''}</text>` : ''}
    </g>`;
  });
  const what = measure === 'allocated' ? ' on disk' : '';
  return html`<svg class="sg-tm-svg" viewBox="0 0 ${width} ${height}" width="${width}" height="${height}" role="list" aria-label="What fills ${node.name}${what}, largest first">${cells}</svg>`;
}

// A label cut to what fits in a width, at about 7 pixels a character.
function clip(text: string, width: number): string {
  const room = Math.floor((width - 10) / 7);
  return text.length <= room ? text : `${text.slice(0, Math.max(1, room - 1))}…`;
}

// Which rectangle lies next in a direction from the one at `from`: the
// nearest whose centre is that way.
export function neighbour(placed: readonly Placed<unknown>[], from: number, key: string): number {
  const c = (r: Rect) => ({ x: r.x + r.w / 2, y: r.y + r.h / 2 });
  const here = c(placed[from].rect);
  let best = from;
  let bestDistance = Infinity;
  placed.forEach((p, i) => {
    if (i === from) return;
    const there = c(p.rect);
    const dx = there.x - here.x;
    const dy = there.y - here.y;
    const ahead =
      key === 'ArrowRight' ? dx > 0 && Math.abs(dy) <= dx * 2
      : key === 'ArrowLeft' ? dx < 0 && Math.abs(dy) <= -dx * 2
      : key === 'ArrowDown' ? dy > 0 && Math.abs(dx) <= dy * 2
      : key === 'ArrowUp' ? dy < 0 && Math.abs(dx) <= -dy * 2
      : false;
    const distance = dx * dx + dy * dy;
    if (ahead && distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  });
  return best;
}
