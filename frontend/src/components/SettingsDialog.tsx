// Placeholder until the settings dialog lands.
export interface SettingsDialogProps {
  onClose: () => void;
}

export function SettingsDialog(_props: SettingsDialogProps) {
  return null;
}
