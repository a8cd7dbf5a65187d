// Records of the Startup view, with the back end's JSON keys.
import type {} from '../api';

export type Impact = 'low' | 'medium' | 'high';

export interface StartupItem {
  id: string;
  name: string;
  command: string;
  source: string;
  scope: 'user' | 'machine';
  enabled: boolean;
  requiresAdmin: boolean;
  impact: Impact;
  note: string;
  recommend: '' | 'keep' | 'disable';
}

declare module '../api' {
  interface Service {
    ListStartup(): Promise<StartupItem[] | null>;
    SetStartupEnabled(id: string, enabled: boolean): Promise<void>;
  }
}
