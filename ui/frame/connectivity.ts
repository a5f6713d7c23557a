// The display-online flag of this window's connectivity monitor, for screens.
import { useEffect, useState } from 'preact/hooks';
import { getClientServices } from '../services/clientServices';

export function useDisplayOnline(): boolean {
  const monitor = getClientServices().connectivity;
  const [online, setOnline] = useState(() => monitor.isDisplayOnline());
  useEffect(() => {
    const update = () => setOnline(monitor.isDisplayOnline());
    update();
    return monitor.subscribe(update);
  }, [monitor]);
  return online;
}
