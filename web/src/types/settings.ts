// Records of the Settings view, generated from schema/appinfo.json.
import type { AppInfo, FolderName, Install, SetupAction, UpdateInfo } from './generated/appinfo';

export type { AppInfo, FolderName, Install, SetupAction, UpdateInfo };

declare module '../api' {
  interface Service {
    AppInfo(): Promise<AppInfo>;
    CheckUpdate(): Promise<UpdateInfo>;
    OpenDownloadPage(): Promise<void>;
    OpenFolder(name: FolderName): Promise<void>;
    RunSetup(action: SetupAction): Promise<void>;
    DeleteSettings(): Promise<void>;
  }
}
