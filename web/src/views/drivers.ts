import { notReady } from '../notready';
import type { ViewBuilder } from '../view';

export const build: ViewBuilder = (root) => notReady(root, 'Drivers');
