// Records of the Cleanup view, generated from schema/cleanup.json.
import type { CleanResult, TargetReport } from './generated/cleanup';

export type { CleanResult, TargetReport };

declare module '../api' {
  interface Service {
    ScanCleanup(): Promise<TargetReport[] | null>;
    RunCleanup(ids: string[]): Promise<CleanResult[] | null>;
  }
}
