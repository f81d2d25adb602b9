// Placeholder until the import flows land: the open dialog, dropped files and recent files.
export interface ImportOptions {
  onImported: (path: string, name: string) => void;
}

export interface Import {
  importViaDialog: () => Promise<void>;
  reopenRecent: (path: string) => Promise<void>;
  isDragging: boolean;
}

export function useImport(_options: ImportOptions): Import {
  return { importViaDialog: async () => {}, reopenRecent: async () => {}, isDragging: false };
}
