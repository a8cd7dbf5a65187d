// Typed access to the back end. `api.X(...)` calls operation X through the
// bridge by name; the interface only tells the compiler what X takes and gives.
// Each area adds its own operations by augmenting `Service` beside its records:
//   declare module '../api' { interface Service { ScanCleanup(): Promise<TargetReport[] | null>; } }
import { app, events as rawEvents } from './bridge';
import type { Appearance, AuthStatus, DriverScanState, HealthReport, OverviewResult, Prefs, Process, User } from './types';

export interface Service {
  AuthStatus(): Promise<AuthStatus>;
  Login(): Promise<User>;
  CancelLogin(): Promise<void>;
  Logout(): Promise<void>;
  IsAdmin(): Promise<boolean>;
  OtherAccount(): Promise<string>;
  GetPrefs(): Promise<Prefs>;
  MarkWelcomed(): Promise<void>;
  SetReminderDays(days: number): Promise<void>;
  SetAppearance(appearance: Appearance): Promise<void>;
  GetOverview(): Promise<OverviewResult>;
  GetHealth(): Promise<HealthReport>;
  StartDriverScan(force: boolean): Promise<DriverScanState>;
  DriverScanState(): Promise<DriverScanState>;
  ListProcesses(): Promise<Process[] | null>;
  KillProcess(pid: number, name: string): Promise<void>;
}

export const api = app as unknown as Service;

// Payloads of the back end's events, by name; areas add theirs the same way.
export interface EventPayloads {}

export function subscribe<K extends keyof EventPayloads & string>(
  name: K,
  handler: (payload: EventPayloads[K]) => void,
): () => void {
  return rawEvents.on(name, handler);
}
