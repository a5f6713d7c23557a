export { ActivityForm, type ActivityFormProps } from './ActivityForm';
export { AssignmentRingBadge, ringSlices, type RingSlice } from './AssignmentRing';
export { DEFAULT_ICON_COLOR, initialFormState, type ActivityFormState } from './formState';
export { buildActivityRequest } from './requestBody';
export { validateActivityForm } from './validation';
