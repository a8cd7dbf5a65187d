// Records of the Drivers view, generated from schema/drivers.json. The scan
// state and its updates are shared with the Overview and exported by ../types.
import type { Driver, DriverProgress, InstallResult, InstallStage } from './generated/drivers';

export type { Driver, DriverProgress, InstallResult, InstallStage };

declare module '../api' {
  interface Service {
    ListDrivers(): Promise<Driver[]>;
    NetworkMetered(): Promise<boolean>;
    InstallDriverUpdates(ids: string[]): Promise<InstallResult>;
  }
}
