// Records of the Cleanup view, generated from schema/cleanup.json.
import type { CleanResult, CleanupPreview, PreviewFile, PreviewOptions, TargetReport } from './generated/cleanup';

export type { CleanResult, CleanupPreview, PreviewFile, PreviewOptions, TargetReport };

declare module '../api' {
  interface Service {
    ScanCleanup(): Promise<TargetReport[] | null>;
    RunCleanup(ids: string[]): Promise<CleanResult[] | null>;
    // The options may be left off, as the schema's two argument lists say.
    PreviewCleanup(...args: [id: string] | [id: string, options: PreviewOptions | null]): Promise<CleanupPreview>;
    GetCleanupKeep(): Promise<string[]>;
    AddCleanupKeep(entry: string): Promise<void>;
    RemoveCleanupKeep(entry: string): Promise<void>;
  }
}
