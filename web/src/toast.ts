// The one toast at the bottom right. Its text is set as text, never as markup.

export type ToastLevel = 'ok' | 'err';

const kShowMs = 4000;
let hideTimer: ReturnType<typeof setTimeout> | undefined;

export function showToast(message: string, level: ToastLevel = 'ok'): void {
  const el = document.getElementById('toast');
  if (!el) return;
  el.textContent = message;
  el.dataset.level = level;
  el.classList.remove('show');
  void el.offsetWidth;
  el.classList.add('show');
  if (hideTimer !== undefined) clearTimeout(hideTimer);
  hideTimer = setTimeout(() => {
    hideTimer = undefined;
    el.classList.remove('show');
  }, kShowMs);
}
