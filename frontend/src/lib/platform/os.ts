import { bridgePlatform, invoke } from '@/lib/bridge';

/** The operating system's locale as a BCP 47 tag ("de-DE"), or null when it is not known. */
export async function locale(): Promise<string | null> {
  const answer = await invoke<unknown>('plugin:os|locale');
  return typeof answer === 'string' && answer !== '' ? answer : null;
}

/** The platform's name, which the shell hands the page before its script runs: no call is made. */
export function platform(): string {
  return bridgePlatform();
}
