import { availableParallelism } from 'node:os';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  plugins: [react(), tailwindcss()],
  resolve: { alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) } },
  // The track data worker is a module of its own, as the page's are.
  worker: { format: 'es' },
  build: { outDir: 'dist', emptyOutDir: true, target: 'es2022', chunkSizeWarningLimit: 2048 },
  server: { port: 1420, strictPort: true },
  test: {
    environment: 'jsdom',
    globals: true,
    setupFiles: ['src/test/setup.ts'],
    include: ['src/**/*.test.{ts,tsx}'],
    css: false,
    // Each test file starts a process of its own and spends most of its time setting up its
    // document there, while the main process waits: one worker per processor, where the default
    // of one fewer leaves half of a two-core machine idle.
    maxWorkers: availableParallelism(),
    // A loaded machine (CI has two cores) can take seconds for a first render of the kit's portals.
    testTimeout: 20000,
  },
});
