import { FileTextIcon, XIcon } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui/button';
import { SidebarMenuButton, SidebarMenuItem } from '@/components/ui/sidebar';
import { formatDate, formatDistance } from '@/lib/formatters';
import type { TrackSummary } from '@/lib/nativeCommands';
import { shownName } from '@/lib/shownName';
import { nameOrUntitled, trackStartTime } from '@/lib/trackMetadata';

export interface SidebarFileRowProps {
  file: TrackSummary;
  isSelected: boolean;
  onSelect: () => void;
  onClose: () => void;
}

export function SidebarFileRow({ file, isSelected, onSelect, onClose }: SidebarFileRowProps) {
  const { t, i18n } = useTranslation();
  const name = shownName(nameOrUntitled(file.name, t('sidebar.untitled')));
  const locale = i18n.language;
  const details = [
    formatDate(trackStartTime(file), { includeTime: false, fallback: '', locale }),
    formatDistance(file.distance_meters, '', locale),
  ]
    .filter((part) => part !== '')
    .join(' - ');

  return (
    <SidebarMenuItem data-testid="sidebar-file-row" data-track-id={file.id}>
      <SidebarMenuButton isActive={isSelected} tooltip={name} onClick={onSelect} className="h-auto items-start pr-8">
        <FileTextIcon className="mt-0.5" />
        <div className="flex min-w-0 flex-1 flex-col group-data-[collapsible=icon]:hidden">
          <span className="truncate font-medium" data-testid="sidebar-file-name">
            {name}
          </span>
          {details !== '' && (
            <span className="truncate text-xs text-muted-foreground" data-testid="sidebar-file-details">
              {details}
            </span>
          )}
        </div>
      </SidebarMenuButton>
      <Button
        variant="ghost"
        size="icon"
        className="absolute top-1.5 right-1 size-5 opacity-0 group-hover/menu-item:opacity-100 focus-visible:opacity-100 group-data-[collapsible=icon]:hidden"
        onClick={(event) => {
          event.stopPropagation();
          onClose();
        }}
      >
        <XIcon className="size-3" />
        <span className="sr-only">{t('sidebar.close_file')}</span>
      </Button>
    </SidebarMenuItem>
  );
}
