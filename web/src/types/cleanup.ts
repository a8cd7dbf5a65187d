// Records of the Cleanup view, with the back end's JSON keys.
import type {} from '../api';

export interface TargetReport {
  id: string;
  name: string;
  description: string;
  requiresAdmin: boolean;
  available: boolean;
  bytes: number;
  files: number;
  // The keep list's share, left out of bytes and files; absent while nothing is kept.
  keptFiles?: number;
  keptBytes?: number;
  error?: string;
}

export interface PreviewFile {
  path: string;
  bytes: number;
  modified: string;
  kept: boolean;
}

export interface CleanupPreview {
  id: string;
  totalFiles: number;
  totalBytes: number;
  keptFiles: number;
  keptBytes: number;
  offset: number;
  files: PreviewFile[];
}

export interface PreviewOptions {
  offset?: number;
  limit?: number;
  filter?: string;
}

export interface CleanResult {
  id: string;
  freedBytes: number;
  deleted: number;
  skipped: number;
  error?: string;
}

declare module '../api' {
  interface Service {
    ScanCleanup(): Promise<TargetReport[] | null>;
    RunCleanup(ids: string[]): Promise<CleanResult[] | null>;
    PreviewCleanup(id: string, options?: PreviewOptions): Promise<CleanupPreview>;
    GetCleanupKeep(): Promise<string[]>;
    AddCleanupKeep(entry: string): Promise<void>;
    RemoveCleanupKeep(entry: string): Promise<void>;
  }
}
