// Placeholder until the update prompt lands: it will check once when App mounts.
export function useUpdatePrompt(): void {}
