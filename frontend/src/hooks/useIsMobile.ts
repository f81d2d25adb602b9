import { useEffect, useState } from 'react';

const MOBILE_BREAKPOINT = 768;

/** False until measured; then true exactly while the window is narrower than the breakpoint. */
export function useIsMobile(): boolean {
  const [isMobile, setIsMobile] = useState<boolean | undefined>(undefined);
  useEffect(() => {
    const query = window.matchMedia(`(max-width: ${MOBILE_BREAKPOINT - 1}px)`);
    const measure = () => setIsMobile(window.innerWidth < MOBILE_BREAKPOINT);
    query.addEventListener('change', measure);
    measure();
    return () => query.removeEventListener('change', measure);
  }, []);
  return !!isMobile;
}
