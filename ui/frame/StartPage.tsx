import { isInShell } from '../services/shellBridge';

export function StartPage() {
  const inShell = isInShell();
  return (
    <main class="start-page">
      <h1>Plenta</h1>
      <p data-testid="shell-status">{inShell ? 'Running in the desktop shell' : 'Running in a browser'}</p>
    </main>
  );
}
