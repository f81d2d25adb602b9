/// <reference types="vite/client" />

// Build-time settings (environment variables of the Vite build). Blank unless the build sets them.
interface ImportMetaEnv {
  /** The analytics project's public key; analytics never run without it. */
  readonly VITE_POSTHOG_KEY?: string;
  /** The analytics service's ingestion endpoint. */
  readonly VITE_POSTHOG_HOST?: string;
  /** The analytics service's web application. */
  readonly VITE_POSTHOG_UI_HOST?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
