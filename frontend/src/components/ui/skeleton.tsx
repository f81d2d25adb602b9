import type { ComponentProps } from 'react';
import { mergeClasses } from '@/lib/utils';

export function Skeleton({ className, ...props }: ComponentProps<'div'>) {
  return <div data-slot="skeleton" className={mergeClasses('animate-pulse rounded-md bg-accent', className)} {...props} />;
}
