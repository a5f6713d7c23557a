import { useEffect, useState } from 'preact/hooks';

// The glyph table is the bulk of the catalogue, so the first screen loads it on demand.
type RegistryModule = typeof import('./iconRegistry');

let loaded: RegistryModule | undefined;
let pending: Promise<RegistryModule> | undefined;

export function loadIconRegistry(): Promise<RegistryModule> {
  pending ??= import('./iconRegistry').then(
    (module) => (loaded = module),
    (error: unknown) => {
      pending = undefined;
      throw error;
    },
  );
  return pending;
}

/** The registry once loaded; the first call starts the load and re-renders when it lands. */
export function useIconRegistry(): RegistryModule | undefined {
  const [registry, setRegistry] = useState(loaded);
  useEffect(() => {
    if (registry) return;
    let live = true;
    loadIconRegistry().then(
      (module) => {
        if (live) setRegistry(module);
      },
      (error: unknown) => console.error('Failed to load the icon registry:', error),
    );
    return () => {
      live = false;
    };
  }, [registry]);
  return registry;
}
