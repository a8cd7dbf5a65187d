// Records of the Settings view, with the back end's JSON keys.
import type {} from '../api';

export interface Install {
  installed: boolean;
  dir: string;
  exe: string;
  hasUninstall: boolean;
  settingsDir: string;
}

export interface AppInfo {
  version: string;
  admin: boolean;
  install: Install;
}

export interface UpdateInfo {
  current: string;
  latest: string;
  available: boolean;
  date: string;
  url: string;
}

export type SetupAction = 'modify' | 'uninstall';
export type FolderName = 'install' | 'settings';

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
