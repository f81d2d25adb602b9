import { createContext, useContext } from 'react';

/**
 * True inside the hidden drawing of a sample track that readies the track views before the first
 * real one: there the views set none of the page's marks (the benchmarks and flows read those of
 * real tracks) and fetch no map tiles.
 */
export const RehearsalContext = createContext(false);

export function useRehearsal(): boolean {
  return useContext(RehearsalContext);
}
