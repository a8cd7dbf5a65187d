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
  error?: string;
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
  }
}
