// Records of the Storage, Apps, Move apps and Old versions views, with the back
// end's JSON keys, and the operations those views call. A list the back end
// leaves empty arrives as null.
import type {} from '../api';

// One child of an analysed folder, or one of the biggest files.
export interface Entry {
  name: string;
  path: string;
  size: number;
  files: number;
  isDir: boolean;
  hint: string;
}

export interface FolderResult {
  path: string;
  total: number;
  entries: Entry[] | null;
  partial: boolean;
  skipped: number;
}

// A folder as a tree: children largest first, cut to the largest 60 and one
// node for the rest (`other`); a folder at the depth comes without children.
export interface TreeNode {
  name: string;
  size: number;
  files: number;
  isDir: boolean;
  other?: boolean;
  children?: TreeNode[];
}

export interface TypeShare {
  ext: string;
  bytes: number;
  files: number;
  other?: boolean;
}

export interface TreeResult {
  path: string;
  total: number;
  partial: boolean;
  skipped: number;
  tree: TreeNode;
  types: TypeShare[];
  oldBytes: number;
}

export interface LargestFilesResult {
  files: Entry[] | null;
  partial: boolean;
}

export interface Suggestion {
  id: string;
  title: string;
  detail: string;
  size: number;
  action: string;
  view: string;
  path: string;
  dest: string;
  safety: string;
}

export interface InstalledApp {
  id: string;
  name: string;
  version: string;
  publisher: string;
  size: number;
  installDate: string;
  drive: string;
  shared: boolean;
}

export interface OldVersion {
  id: string;
  name: string;
  version: string;
  publisher: string;
  size: number;
  newer: string;
}

export interface Install {
  name: string;
  publisher: string;
  path: string;
  drive: string;
  size: number;
  movable: boolean;
  reason: string;
  movedTo: string;
  broken: boolean;
}

export interface Leftover {
  path: string;
  drive: string;
  size: number;
}

export interface MoveResult {
  dest: string;
  bytes: number;
  warning?: string;
}

export interface MoveProgress {
  name: string;
  stage: string;
  percent: number;
}

declare module '../api' {
  interface Service {
    AnalyzeFolder(path: string): Promise<FolderResult>;
    LargestFiles(path: string, daysUnchanged?: number): Promise<LargestFilesResult>;
    AnalyzeTree(path: string, options?: { depth?: number }): Promise<TreeResult>;
    GetStorageSuggestions(drive: string): Promise<Suggestion[] | null>;
    RevealInExplorer(path: string): Promise<void>;
    ListApps(): Promise<InstalledApp[] | null>;
    UninstallApp(id: string): Promise<void>;
    ScanOldVersions(): Promise<OldVersion[] | null>;
    UninstallOldVersion(id: string): Promise<void>;
    ScanInstalls(): Promise<Install[] | null>;
    ScanLeftovers(): Promise<Leftover[] | null>;
    MoveInstall(path: string, dest: string): Promise<MoveResult>;
    MoveInstallBack(path: string): Promise<MoveResult>;
    DeleteLeftover(path: string): Promise<void>;
  }
  interface EventPayloads {
    'move:progress': MoveProgress;
  }
}
