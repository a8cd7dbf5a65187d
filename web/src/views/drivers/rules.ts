// The rules of the Drivers view: the hardware groups, merging identical
// drivers, the age of the last check, the scan-state signature and the lines
// that report an installation. Pure: no DOM, no calls.
import type { Driver, DriverScanState, InstallResult } from '../../types/generated';

export interface DeviceGroup {
  name: string;
  description: string;
  // Device setup classes in upper case; empty for the catch-all group.
  classes: readonly string[];
}

// In display order; a class belongs to the first group that lists it, and
// every class no group lists (the empty one too) goes to the last.
export const deviceGroups: readonly DeviceGroup[] = [
  { name: 'Graphics', description: 'Video cards and displays', classes: ['DISPLAY', 'MONITOR'] },
  { name: 'Audio', description: 'Sound devices, speakers, microphones', classes: ['MEDIA', 'AUDIOENDPOINT'] },
  { name: 'Network', description: 'Ethernet, Wi-Fi and virtual adapters', classes: ['NET', 'NETCLIENT', 'NETSERVICE', 'NETTRANS'] },
  { name: 'Bluetooth', description: 'Bluetooth radios and paired devices', classes: ['BLUETOOTH'] },
  {
    name: 'Storage',
    description: 'Disks, drive controllers, volumes',
    classes: ['DISKDRIVE', 'HDC', 'SCSIADAPTER', 'CDROM', 'VOLUME', 'VOLUMESNAPSHOT', 'STORAGEVOLUME', 'NVME'],
  },
  {
    name: 'Processor & Chipset',
    description: 'CPU, motherboard and platform drivers',
    classes: ['PROCESSOR', 'SYSTEM', 'FIRMWARE', 'COMPUTER', 'MTD'],
  },
  { name: 'Input', description: 'Keyboards, mice, touchpads, game controllers', classes: ['KEYBOARD', 'MOUSE', 'HIDCLASS', 'XBOXCOMPOSITE'] },
  { name: 'USB & Ports', description: 'USB controllers, hubs, serial and parallel ports', classes: ['USB', 'PORTS', '1394', 'USBDEVICE'] },
  { name: 'Cameras & Imaging', description: 'Webcams and scanners', classes: ['CAMERA', 'IMAGE'] },
  { name: 'Printers', description: 'Printers and print queues', classes: ['PRINTQUEUE', 'PRINTER'] },
  { name: 'Power & Battery', description: 'Batteries and power management', classes: ['BATTERY'] },
  {
    name: 'Security & Sensors',
    description: 'Smart cards, fingerprint, TPM, sensors',
    classes: ['SMARTCARDREADER', 'BIOMETRIC', 'SENSOR', 'SECURITYDEVICES'],
  },
  {
    name: 'Software & Virtual',
    description: 'Software-defined components and extensions',
    classes: ['SOFTWAREDEVICE', 'SOFTWARECOMPONENT', 'EXTENSION', 'WPD', 'HOSTSYSTEM'],
  },
  { name: 'Other', description: 'Everything not covered above', classes: [] },
];

const kOther = deviceGroups[deviceGroups.length - 1];

export function groupOf(deviceClass: string | null | undefined): DeviceGroup {
  const upper = (deviceClass ?? '').toUpperCase();
  return deviceGroups.find((g) => g.classes.includes(upper)) ?? kOther;
}

// One line of a group: the first of its drivers and how many were merged in.
export interface DriverEntry {
  driver: Driver;
  count: number;
  // Any merged driver unsigned, so merging never hides one.
  unsigned: boolean;
}

export interface GroupShown {
  group: DeviceGroup;
  entries: DriverEntry[];
}

// The drivers that pass `filter`, in their groups (table order, empty groups
// left out). Drivers equal in device, provider, version and date become one
// entry; entries keep the order in which their first driver came.
export function groupDrivers(drivers: readonly Driver[], filter: string): GroupShown[] {
  const needle = filter.trim().toLowerCase();
  const byGroup = new Map<DeviceGroup, Map<string, DriverEntry>>();
  for (const d of drivers) {
    const group = groupOf(d.class);
    if (needle !== '') {
      const haystack = [d.device, d.class, d.provider, group.name].join(' ').toLowerCase();
      if (!haystack.includes(needle)) continue;
    }
    let entries = byGroup.get(group);
    if (!entries) byGroup.set(group, (entries = new Map()));
    const key = JSON.stringify([d.device, d.provider, d.version, d.date]);
    const entry = entries.get(key);
    if (entry) {
      entry.count++;
      entry.unsigned ||= !d.signed;
    } else {
      entries.set(key, { driver: d, count: 1, unsigned: !d.signed });
    }
  }
  const shown: GroupShown[] = [];
  for (const group of deviceGroups) {
    const entries = byGroup.get(group);
    if (entries) shown.push({ group, entries: [...entries.values()] });
  }
  return shown;
}

// How long ago a time stamp (milliseconds since 1970) was; a stamp in the
// future counts as now.
export function timeAgo(stamp: number, now: number = Date.now()): string {
  const seconds = Math.max(0, Math.floor((now - stamp) / 1000));
  if (seconds < 60) return 'just now';
  if (seconds < 3600) return `${Math.floor(seconds / 60)} min ago`;
  if (seconds < 86400) return `${Math.floor(seconds / 3600)} h ago`;
  return `${Math.floor(seconds / 86400)} d ago`;
}

// What decides whether a scan state needs drawing again.
export function scanSignature(s: DriverScanState): string {
  return JSON.stringify([s.checkedAt, s.checking, s.error ?? '', (s.updates ?? []).length]);
}

// The three installation steps, by the stage the back end reports.
export const installSteps: Record<string, { step: number; text: string }> = {
  restore: { step: 1, text: 'Making a System Restore point…' },
  download: { step: 2, text: 'Downloading from Windows Update…' },
  install: { step: 3, text: 'Installing…' },
};

export function stepOf(stage: string): { step: number; text: string } {
  return Object.hasOwn(installSteps, stage) ? installSteps[stage] : { step: 0, text: '' };
}

// The toast after an installation: counts, then the restart and restore-point
// sentences with exactly one full stop between them.
export function installSummary(r: InstallResult): { text: string; level: 'ok' | 'err' } {
  const installed = r.installed?.length ?? 0;
  const failed = r.failed?.length ?? 0;
  let text = `${installed} installed`;
  if (failed !== 0) text += `, ${failed} failed`;
  if (r.rebootRequired) text += '. Restart to finish.';
  if (!r.restorePoint) {
    text += r.rebootRequired ? ' ' : '. ';
    text += r.restoreNote || 'No restore point was made (System Protection may be off)';
  }
  return { text, level: failed !== 0 ? 'err' : 'ok' };
}
