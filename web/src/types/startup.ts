// Records of the Startup view, generated from schema/startup.json.
import type { Impact, StartupItem } from './generated/startup';

export type { Impact, StartupItem };

declare module '../api' {
  interface Service {
    ListStartup(): Promise<StartupItem[] | null>;
    SetStartupEnabled(id: string, enabled: boolean): Promise<void>;
  }
}
