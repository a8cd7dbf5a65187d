// The eleven views in sidebar order.
import type { ViewEntry } from './view';
import { build as overview } from './views/overview/view';
import { build as processes } from './views/processes/view';
import { build as cleanup } from './views/cleanup/view';
import { build as storage } from './views/storage/view';
import { build as duplicates } from './views/duplicates/view';
import { build as startup } from './views/startup/view';
import { build as apps } from './views/apps/view';
import { build as move } from './views/move/view';
import { build as oldversions } from './views/oldversions/view';
import { build as drivers } from './views/drivers/view';
import { build as settings } from './views/settings/view';

export const kViews: readonly ViewEntry[] = [
  { key: 'overview', label: 'Overview', build: overview },
  { key: 'processes', label: 'Processes', build: processes },
  { key: 'cleanup', label: 'Cleanup', build: cleanup },
  { key: 'storage', label: 'Storage', build: storage },
  { key: 'duplicates', label: 'Duplicates', build: duplicates },
  { key: 'startup', label: 'Startup', build: startup },
  { key: 'apps', label: 'Apps', build: apps },
  { key: 'move', label: 'Move apps', build: move },
  { key: 'oldversions', label: 'Old versions', build: oldversions },
  { key: 'drivers', label: 'Drivers', build: drivers },
  { key: 'settings', label: 'Settings', build: settings },
];
