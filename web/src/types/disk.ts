// Records of the Storage, Apps, Move apps and Old versions views, generated
// from their modules' schemas, and the operations those views call. A list the
// back end leaves empty arrives as null.
import type { Suggestion } from './generated/advisor';
import type { Install, Leftover, MoveProgress, MoveResult } from './generated/mover';
import type { InstalledApp, OldVersion } from './generated/oldver';
import type { Entry, FolderResult, LargestFilesResult, TreeNode, TreeResult, TypeShare } from './generated/storage';

export type { Entry, FolderResult, Install, InstalledApp, LargestFilesResult, Leftover, MoveProgress, MoveResult, OldVersion, Suggestion, TreeNode, TreeResult, TypeShare };

declare module '../api' {
  interface Service {
    AnalyzeFolder(path: string): Promise<FolderResult>;
    // A trailing argument may be left off, as the schema's two argument lists say.
    LargestFiles(...args: [path: string] | [path: string, daysUnchanged: number | null]): Promise<LargestFilesResult>;
    AnalyzeTree(...args: [path: string] | [path: string, options: { depth?: number } | null]): Promise<TreeResult>;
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
}
