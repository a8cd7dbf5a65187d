// Behaviour shared by the views: busy buttons, the confirmation question, the
// notice shown when the program runs as another Windows account and the list
// of drives to pick from.
import { api } from './api';
import { Fragment, html, render } from './html';
import type { Disk } from './types/generated';
import { busyContent, driveOptions } from './widgets';

// Disables `button` and shows a spinner with `busyLabel` while `action` runs;
// the button comes back as it was on every way out. The action's result or
// failure goes to the caller.
export async function withBusy<T>(button: HTMLButtonElement, busyLabel: string, action: () => Promise<T>): Promise<T> {
  const saved = Array.from(button.childNodes);
  button.disabled = true;
  render(button, busyContent(busyLabel));
  try {
    return await action();
  } finally {
    button.replaceChildren(...saved);
    button.disabled = false;
  }
}

// The question before anything that changes the PC; true when the user agrees.
export function ask(question: string): boolean {
  return window.confirm(question);
}

// The warning box for views whose list belongs to the account the program runs
// as; empty when that is the signed-in Windows user or the question fails.
export async function otherAccountNotice(): Promise<Fragment> {
  let name: string;
  try {
    name = (await api.OtherAccount()) ?? '';
  } catch {
    name = '';
  }
  if (!name) return html``;
  return html`<div class="notice warn" role="note">Running as <b>${name}</b>, not the account you are signed in to Windows with. This list is that account's, not yours.</div>`;
}

// Fills `select` with the machine's drives and gives them; a failure goes to
// the caller.
export async function fillDrives(select: HTMLSelectElement): Promise<Disk[]> {
  const overview = await api.GetOverview();
  const disks = overview?.system?.disks ?? [];
  render(select, driveOptions(disks));
  return disks;
}
