import { clsx, type ClassValue } from 'clsx';
import { twMerge } from 'tailwind-merge';

/**
 * Joins class values as clsx does and lets the later of two conflicting Tailwind utilities win,
 * so a caller's class replaces the kit's class of the same kind instead of fighting it.
 */
export function mergeClasses(...inputs: ClassValue[]): string {
  return twMerge(clsx(inputs));
}
