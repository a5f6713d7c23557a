// Small records for the services' tests.
import { newSegmentId, type OfflineSegment } from '../offlineStore';

export function segment(overrides: Partial<OfflineSegment> = {}): OfflineSegment {
  return {
    client_id: newSegmentId(),
    user_id: 7,
    activity_scoped_id: 1,
    activity_snapshot: { name: 'Reading', icon: null, icon_color: null },
    start_time: '2026-01-01T09:00:00.000Z',
    end_time: '2026-01-01T10:00:00.000Z',
    status: 'pending',
    server_id: null,
    origin: 'local',
    ...overrides,
  };
}
