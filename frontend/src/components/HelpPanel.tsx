// Placeholder until the help panel lands; it opens and closes with isHelpOpen of the onboarding store.
export function HelpPanel() {
  return null;
}
