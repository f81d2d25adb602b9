import { Input } from '@/components/ui/input';
import type { MetadataEditor, TextField } from '@/hooks/useMetadataEditor';

/** The open name or description editor: Enter or leaving it commits, Escape drops the typed text. */
export function TextFieldEditor({ editor, field, placeholder }: { editor: MetadataEditor; field: TextField; placeholder: string }) {
  return (
    <Input
      autoFocus
      className="h-7 text-sm"
      data-testid={`metadata-${field}-input`}
      placeholder={placeholder}
      value={editor.value}
      onChange={(e) => editor.setValue(e.target.value)}
      onBlur={() => editor.commitText(field)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          editor.commitText(field);
        } else if (e.key === 'Escape') {
          e.preventDefault();
          e.stopPropagation();
          editor.close();
        }
      }}
    />
  );
}
