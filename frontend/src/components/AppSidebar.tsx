import { CircleQuestionMarkIcon, MountainIcon, PlusIcon, SettingsIcon } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui/button';
import {
  Sidebar,
  SidebarContent,
  SidebarFooter,
  SidebarGroup,
  SidebarGroupContent,
  SidebarGroupLabel,
  SidebarHeader,
  SidebarMenu,
} from '@/components/ui/sidebar';
import { SidebarFileRow } from '@/components/SidebarFileRow';
import { commands } from '@/lib/nativeCommands';
import type { RecentFileEntry } from '@/lib/recentFiles';
import { shownName } from '@/lib/shownName';
import { nameOrUntitled } from '@/lib/trackMetadata';
import { mergePairing } from '@/stores/editing/merge';
import { tool } from '@/stores/editing/tool';
import { useFileStore } from '@/stores/useFileStore';
import { useOnboardingStore } from '@/stores/useOnboardingStore';

export interface AppSidebarProps {
  onImportClick: () => void;
  onOpenSettings: () => void;
  recentFiles?: RecentFileEntry[];
  onReopenRecent: (path: string) => void;
}

function onRowClick(id: string): void {
  const pairing = mergePairing();
  const files = useFileStore.getState();
  // While the merge tool waits for a partner, a click pairs instead of selecting.
  if (tool().activeTool === 'merge' && pairing.mergeSecondaryId === null) {
    if (id !== files.selectedFileId) pairing.setMergeSecondaryId(id);
    return;
  }
  files.selectFile(id);
}

async function closeTrack(id: string): Promise<void> {
  try {
    // Closing an id that is no longer open answers null as well, so the answer needs no look.
    await commands.closeFile(id);
  } catch (e) {
    console.error('Failed to close track:', e);
    return;
  }
  useFileStore.getState().removeFile(id);
}

const footerButton = 'w-full justify-start';

export function AppSidebar({ onImportClick, onOpenSettings, recentFiles = [], onReopenRecent }: AppSidebarProps) {
  const { t } = useTranslation();
  const files = useFileStore((s) => s.files);
  const selectedFileId = useFileStore((s) => s.selectedFileId);
  const setHelpOpen = useOnboardingStore((s) => s.setHelpOpen);

  return (
    <Sidebar collapsible="icon" data-testid="app-sidebar">
      <SidebarHeader className="border-b">
        <div className="flex h-8 items-center gap-2 px-1">
          <MountainIcon className="size-5 shrink-0 text-sidebar-primary" />
          <span className="truncate text-sm font-semibold group-data-[collapsible=icon]:hidden">Kestrimondal</span>
        </div>
      </SidebarHeader>
      <SidebarContent>
        <SidebarGroup>
          <SidebarGroupLabel>{t('sidebar.imported_files')}</SidebarGroupLabel>
          <SidebarGroupContent>
            {files.length === 0 ? (
              <p className="py-4 text-center text-sm text-muted-foreground group-data-[collapsible=icon]:hidden">
                {t('sidebar.no_files')}
              </p>
            ) : (
              <SidebarMenu>
                {files.map((file) => (
                  <SidebarFileRow
                    key={file.id}
                    file={file}
                    isSelected={file.id === selectedFileId}
                    onSelect={() => onRowClick(file.id)}
                    onClose={() => void closeTrack(file.id)}
                  />
                ))}
              </SidebarMenu>
            )}
          </SidebarGroupContent>
        </SidebarGroup>
        {recentFiles.length > 0 && (
          <SidebarGroup className="group-data-[collapsible=icon]:hidden" data-testid="recent-files">
            <SidebarGroupLabel>{t('storage.recent')}</SidebarGroupLabel>
            <SidebarGroupContent className="flex flex-col gap-1">
              <p className="px-2 text-xs text-muted-foreground">{t('storage.reselect')}</p>
              {recentFiles.map((entry) => {
                // An entry written before, or by an earlier installation, may hold an empty name.
                const name = shownName(nameOrUntitled(entry.name, t('sidebar.untitled')));
                return (
                  <Button
                    key={entry.path}
                    variant="ghost"
                    size="sm"
                    className="w-full justify-start"
                    title={name}
                    data-testid="recent-file"
                    onClick={() => onReopenRecent(entry.path)}
                  >
                    <span className="truncate">{name}</span>
                  </Button>
                );
              })}
            </SidebarGroupContent>
          </SidebarGroup>
        )}
      </SidebarContent>
      <SidebarFooter className="border-t group-data-[collapsible=icon]:hidden">
        <Button variant="ghost" size="sm" className={footerButton} onClick={onImportClick} data-testid="sidebar-import">
          <PlusIcon />
          {t('sidebar.import')}
        </Button>
        <Button variant="ghost" size="sm" className={footerButton} onClick={() => setHelpOpen(true)}>
          <CircleQuestionMarkIcon />
          {t('sidebar.help')}
        </Button>
        <Button variant="ghost" size="sm" className={footerButton} onClick={onOpenSettings}>
          <SettingsIcon />
          {t('sidebar.settings')}
        </Button>
      </SidebarFooter>
    </Sidebar>
  );
}
