import { OfflineIcon } from './icons';
import { Link } from './router';

export const OFFLINE_NOTICE_TEXT =
  'This needs a connection to your account. It’ll be back as soon as you’re online again — your time tracking keeps working in the meantime.';

interface OfflineNoticeProps {
  /** The feature's name, as the heading's subject. */
  feature?: string;
  text?: string;
  showTrackingLink?: boolean;
}

/** Shown by screens that need the service while it cannot be reached. */
export function OfflineNotice({
  feature = 'This section',
  text = OFFLINE_NOTICE_TEXT,
  showTrackingLink = true,
}: OfflineNoticeProps) {
  return (
    <section class="offline-notice" role="status">
      <OfflineIcon size={32} class="offline-notice-icon" />
      <h2>{feature} isn’t available offline</h2>
      <p>{text}</p>
      {showTrackingLink && (
        <Link href="/track" class="button button-primary">
          Go to tracking
        </Link>
      )}
    </section>
  );
}
