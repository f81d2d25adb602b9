// Placeholder until the main area lands.
export interface MainContentProps {
  isDragging: boolean;
  onImportClick: () => void;
}

export function MainContent(_props: MainContentProps) {
  return <main className="flex min-w-0 flex-1 flex-col" />;
}
