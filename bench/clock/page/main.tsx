// A page of live timers, each a view of its own running entry as the track
// screen draws them: every one subscribes to the shared clock.
import { render } from 'preact';
import { secondClock, useElapsedSeconds } from '../../../ui/tracking/secondClock';

const params = new URLSearchParams(location.search);
const count = Number(params.get('timers') ?? '200');

function text(seconds: number): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${Math.floor(seconds / 3600)}:${pad(Math.floor((seconds % 3600) / 60))}:${pad(seconds % 60)}`;
}

function Timer({ start }: { start: string }) {
  const seconds = useElapsedSeconds(start, { sinceMidnight: true });
  return <li>{text(seconds)}</li>;
}

const now = Date.now();
const starts = Array.from({ length: count }, (_, i) => new Date(now - i * 37_000).toISOString());

function Page() {
  return (
    <ul>
      {starts.map((start) => (
        <Timer key={start} start={start} />
      ))}
    </ul>
  );
}

render(<Page />, document.getElementById('app')!);

declare global {
  interface Window {
    clockWakeUps(): number;
  }
}
window.clockWakeUps = () => secondClock.wakeUps;
