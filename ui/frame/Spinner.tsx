export function Spinner({ size = 'md' }: { size?: 'sm' | 'md' }) {
  return <span class={`spinner spinner-${size}`} aria-hidden="true" />;
}
