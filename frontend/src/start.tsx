import { StrictMode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { I18nextProvider } from 'react-i18next';
import { App } from '@/components/App';
import { i18n, i18nReady } from '@/i18n';
import { analytics } from '@/lib/analytics';
import { appInfo } from '@/lib/nativeCommands';
import { platform } from '@/lib/platform/os';
import { chooseStartLanguage } from '@/lib/startLanguage';
import { MARKS, mark } from '@/lib/marks';

const REPORTED_PLATFORMS = ['macos', 'windows', 'linux'] as const;
type LaunchPlatform = (typeof REPORTED_PLATFORMS)[number] | 'other';

/** The platform as the launch event names it. */
export function launchPlatform(name: string): LaunchPlatform {
  return (REPORTED_PLATFORMS as readonly string[]).includes(name) ? (name as LaunchPlatform) : 'other';
}

function reportLaunch(): void {
  try {
    // Not awaited: whether it is sent is the analytics module's decision, and the frame must not wait.
    analytics
      .track('desktop_app_opened', { app_version: appInfo.version, platform: launchPlatform(platform()) })
      .catch(() => {});
  } catch {
    // No launch event, the page starts all the same.
  }
}

/** Runs once: the first frame the user sees is already in the start language. */
export async function start(element: HTMLElement): Promise<Root> {
  mark(MARKS.startScript);
  await i18nReady;
  const language = await chooseStartLanguage();
  try {
    await i18n.changeLanguage(language);
  } catch {
    await i18n.changeLanguage('en').catch(() => {});
  }
  mark(MARKS.startLanguage);
  reportLaunch();
  const root = createRoot(element);
  root.render(
    <StrictMode>
      <I18nextProvider i18n={i18n}>
        <App />
      </I18nextProvider>
    </StrictMode>,
  );
  return root;
}
