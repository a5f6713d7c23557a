import { act, cleanup, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { AuthProvider, useAuth } from '../services/auth/AuthProvider';
import { sampleUser, testServices, tokenExpiringIn } from '../services/auth/testing';
import { SessionStore } from '../services/session';
import { createRig, entry, type Rig } from './testing/trackingFixtures';
import { TimeTrackingProvider, useTimeTracking, useTrackingRunning } from './TimeTrackingProvider';

let rig: Rig;

function Probe() {
  const tracking = useTimeTracking();
  const running = useTrackingRunning();
  const auth = useAuth();
  return (
    <div>
      <p data-testid="entry">{tracking.currentEntry?.activity_name ?? 'nothing'}</p>
      <p data-testid="running">{String(running)}</p>
      <button onClick={() => void tracking.startTracking(2).catch(() => undefined)}>start</button>
      <button onClick={() => void auth.logout()}>sign out</button>
    </div>
  );
}

beforeEach(() => {
  localStorage.clear();
  const session = new SessionStore();
  session.setTokens(tokenExpiringIn(3600), 'refresh');
  session.setUser(sampleUser);
  rig = createRig();
  rig.api.currentAnswer = () => entry({ activity_name: 'Reading' });
});

afterEach(async () => {
  cleanup();
  rig.controller.dispose();
  await rig.store.close();
});

describe('TimeTrackingProvider', () => {
  it('follows the signed-in user and publishes the controller to screens', async () => {
    render(
      <AuthProvider services={testServices()}>
        <TimeTrackingProvider controller={rig.controller}>
          <Probe />
        </TimeTrackingProvider>
      </AuthProvider>,
    );
    await waitFor(() => expect(screen.getByTestId('entry').textContent).toBe('Reading'));
    expect(screen.getByTestId('running').textContent).toBe('true');

    act(() => screen.getByText('start').click());
    expect(screen.getByTestId('entry').textContent).toBe('Writing');

    act(() => screen.getByText('sign out').click());
    await waitFor(() => expect(screen.getByTestId('entry').textContent).toBe('nothing'));
    expect(screen.getByTestId('running').textContent).toBe('false');
  });

  it('refuses use outside the provider', () => {
    const Outside = () => {
      useTimeTracking();
      return null;
    };
    expect(() => render(<Outside />)).toThrow('useTimeTracking must be used inside');
  });
});
