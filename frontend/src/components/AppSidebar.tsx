// Placeholder until the sidebar of open files lands.
import { Sidebar } from '@/components/ui/sidebar';
import type { RecentFileEntry } from '@/hooks/useRecentFiles';

export interface AppSidebarProps {
  onImportClick: () => void;
  onOpenSettings: () => void;
  recentFiles?: RecentFileEntry[];
  onReopenRecent: (path: string) => void;
}

export function AppSidebar(_props: AppSidebarProps) {
  return <Sidebar />;
}
