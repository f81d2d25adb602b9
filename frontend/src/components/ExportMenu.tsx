import { useTranslation } from 'react-i18next';
import { Download } from 'lucide-react';
import { Button } from '@/components/ui/button';
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from '@/components/ui/dropdown-menu';
import { useExport } from '@/hooks/useExport';
import { TRACK_FORMATS } from '@/lib/trackFormat';

export interface ExportMenuProps {
  trackId: string;
  originalName?: string;
  sourcePath?: string;
}

/** The header's Export button; the menu closes at once and the export goes on by itself. */
export function ExportMenu({ trackId, originalName, sourcePath }: ExportMenuProps) {
  const { t } = useTranslation();
  const { exportFile, isExporting } = useExport();
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button variant="secondary" size="sm" disabled={isExporting}>
          <Download />
          {isExporting ? t('export.exporting') : t('export.button')}
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end" className="min-w-36">
        {TRACK_FORMATS.map((format) => (
          <DropdownMenuItem key={format} onSelect={() => exportFile(trackId, originalName, sourcePath, format)}>
            {`${format.toUpperCase()} (.${format})`}
          </DropdownMenuItem>
        ))}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
