// What analytics takes from the native side: the launch claim and the application's version.
import { invoke } from '@/lib/bridge';

/** The front end's version; the same text the native side reports as its product version. */
export const appVersion = '1.1.1';

/** True on the first call in the life of the native process, page reloads included. */
export function claimAnalyticsLaunch(): Promise<boolean> {
  return invoke<boolean>('claim_analytics_launch');
}
