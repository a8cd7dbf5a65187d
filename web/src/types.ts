// Records the frame and the Overview read, with the back end's JSON keys.
// A list the back end leaves empty arrives as null.

export interface User {
  subject: string;
  name: string;
  email: string;
  picture: string;
}

export interface AuthStatus {
  configured: boolean;
  user: User | null;
  configPath: string;
  error?: string;
}

export type Appearance = 'light' | 'system';

export interface Prefs {
  welcomed: boolean;
  reminderDays: number;
  daysSinceTidy: number;
  appearance?: Appearance;
}

export interface CpuInfo {
  model: string;
  cores: number;
  threads: number;
  usagePercent: number;
}

export interface MemInfo {
  total: number;
  used: number;
  available: number;
  usedPercent: number;
}

export interface Disk {
  mount: string;
  fsType: string;
  total: number;
  free: number;
  usedPercent: number;
}

export interface Snapshot {
  hostname: string;
  os: string;
  uptimeSeconds: number;
  cpu: CpuInfo;
  memory: MemInfo;
  disks: Disk[] | null;
  warnings: string[] | null;
}

export interface Hint {
  level: string;
  message: string;
}

export interface OverviewResult {
  system: Snapshot;
  hints: Hint[] | null;
}

export interface HealthIssue {
  level: string;
  title: string;
  detail: string;
  view: string;
  action: string;
}

export interface HealthReport {
  score: number;
  label: string;
  issues: HealthIssue[] | null;
}

export interface Process {
  pid: number;
  name: string;
  cpuPercent: number;
  memoryRss: number;
  protected: boolean;
  relatedTo: string;
  vendor: string;
  path: string;
}

export interface DriverUpdate {
  id: string;
  title: string;
  manufacturer: string;
  model: string;
  class: string;
  date: string;
  needsEula: boolean;
}

export interface DriverScanState {
  updates: DriverUpdate[] | null;
  checkedAt: number;
  checking: boolean;
  error?: string;
}
