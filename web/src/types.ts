// Records the frame and the Overview read. Their shapes are generated from
// the JSON Schemas in schema/ (see web/schema-types.mjs); a list the back end
// leaves empty arrives as null.
export type { Answers, Arguments, Events } from './types/generated';
export type { AuthStatus, User } from './types/generated/auth';
export type { Appearance, Prefs } from './types/generated/state';
export type { CpuInfo, Disk, Hint, MemInfo, OverviewResult, Snapshot } from './types/generated/overview';
export type { HealthIssue, HealthReport } from './types/generated/health';
export type { Process } from './types/generated/procs';
export type { DriverScanState, DriverUpdate } from './types/generated/drivers';
