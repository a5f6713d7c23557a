import { defineConfig } from 'vitest/config';
import preact from '@preact/preset-vite';
import { fileURLToPath } from 'node:url';

const uiRoot = fileURLToPath(new URL('.', import.meta.url));
const outDir = fileURLToPath(new URL('../build/ui-dist', import.meta.url));

export default defineConfig({
  root: uiRoot,
  // Absolute base: nested routes such as /settings/general must still find /assets/.
  base: '/',
  publicDir: 'static',
  envPrefix: 'PLENTA_',
  plugins: [preact()],
  build: {
    outDir,
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
  },
  test: {
    root: uiRoot,
    environment: 'happy-dom',
    include: ['**/*.test.ts', '**/*.test.tsx'],
    setupFiles: ['./test-setup.ts'],
    restoreMocks: true,
  },
});
