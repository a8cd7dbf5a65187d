// Typed access to the back end. `api.X(...)` calls operation X through the
// bridge by name; the interface only tells the compiler what X takes and gives.
// Each area adds its own operations by augmenting `Service` beside its records:
//   declare module '../api' { interface Service { ScanCleanup(): Promise<TargetReport[] | null>; } }
import { app, events as rawEvents } from './bridge';
import type { Answers, Appearance, Arguments, AuthStatus, DriverScanState, Events, HealthReport, OverviewResult, Prefs, Process, User } from './types';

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

// What each operation is declared to take and answer here and beside its
// records must be what its schema says (an answer of null reads as void): a
// mismatch names the operation in the type error.
type Answer<K extends keyof Answers> = [Answers[K]] extends [null] ? void : Answers[K];
type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;
type Matches<K extends keyof Service> = K extends keyof Answers & keyof Arguments
  ? [Same<Awaited<ReturnType<Service[K]>>, Answer<K>>, Same<Parameters<Service[K]>, Arguments[K]>] extends [true, true]
    ? true
    : false
  : false;
// An operation the schemas name and Service leaves out counts as mismatched too.
type Mismatched = { [K in keyof Service]: Matches<K> extends true ? never : K }[keyof Service] | Exclude<keyof Answers, keyof Service>;
const serviceMatchesSchemas: [Mismatched] extends [never] ? true : Mismatched = true;
void serviceMatchesSchemas;

// Payloads of the back end's events, by name, as the schemas give them.
// eslint-disable-next-line @typescript-eslint/no-empty-object-type -- the schemas give every member
export interface EventPayloads extends Events {}

export function subscribe<K extends keyof EventPayloads & string>(
  name: K,
  handler: (payload: EventPayloads[K]) => void,
): () => void {
  return rawEvents.on(name, handler as (payload: unknown) => void);
}
