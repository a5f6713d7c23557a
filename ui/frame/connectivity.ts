// The display-online flag as the frame reads it. Until the window's
// connectivity monitor is wired in, the runtime's own network flag stands in.
import { useEffect, useState } from 'preact/hooks';

function runtimeOnline(): boolean {
  return typeof navigator === 'undefined' || navigator.onLine !== false;
}

export function useDisplayOnline(): boolean {
  const [online, setOnline] = useState(runtimeOnline);
  useEffect(() => {
    const update = () => setOnline(runtimeOnline());
    window.addEventListener('online', update);
    window.addEventListener('offline', update);
    return () => {
      window.removeEventListener('online', update);
      window.removeEventListener('offline', update);
    };
  }, []);
  return online;
}
