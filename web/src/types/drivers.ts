// Records of the Drivers view, with the back end's JSON keys. The scan state
// and its updates are shared with the Overview and live in ../types.
import type {} from '../api';

export interface Driver {
  device: string;
  class: string;
  provider: string;
  version: string;
  date: string;
  signed: boolean;
  infName: string;
}

export interface InstallResult {
  installed: string[] | null;
  failed: string[] | null;
  skipped: string[] | null;
  rebootRequired: boolean;
  restorePoint: boolean;
  // Why there is no new restore point while an older one still protects; absent otherwise.
  restoreNote?: string;
}

export type InstallStage = 'restore' | 'download' | 'install';

export interface DriverProgress {
  stage: InstallStage;
  count: number;
}

declare module '../api' {
  interface Service {
    ListDrivers(): Promise<Driver[] | null>;
    NetworkMetered(): Promise<boolean>;
    InstallDriverUpdates(ids: string[]): Promise<InstallResult>;
  }
  interface EventPayloads {
    'drivers:progress': DriverProgress;
  }
}
