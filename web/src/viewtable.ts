// The ten views in sidebar order.
import type { ViewEntry } from './view';
import { build as overview } from './views/overview';
import { build as processes } from './views/processes';
import { build as cleanup } from './views/cleanup';
import { build as storage } from './views/storage';
import { build as startup } from './views/startup';
import { build as apps } from './views/apps';
import { build as move } from './views/move';
import { build as oldversions } from './views/oldversions';
import { build as drivers } from './views/drivers';
import { build as settings } from './views/settings';

export const kViews: readonly ViewEntry[] = [
  { key: 'overview', label: 'Overview', build: overview },
  { key: 'processes', label: 'Processes', build: processes },
  { key: 'cleanup', label: 'Cleanup', build: cleanup },
  { key: 'storage', label: 'Storage', build: storage },
  { key: 'startup', label: 'Startup', build: startup },
  { key: 'apps', label: 'Apps', build: apps },
  { key: 'move', label: 'Move apps', build: move },
  { key: 'oldversions', label: 'Old versions', build: oldversions },
  { key: 'drivers', label: 'Drivers', build: drivers },
  { key: 'settings', label: 'Settings', build: settings },
];
