import { ArrowDownAZ, Layers, LayoutGrid, ListTree } from 'lucide';
import { ChoiceControl, type ChoiceOption } from './ChoiceControl';

export type ViewMode = 'tiles' | 'tree' | 'areas' | 'alphabetical';

const OPTIONS: readonly ChoiceOption<ViewMode>[] = [
  { value: 'tiles', label: 'Tiles', icon: LayoutGrid },
  { value: 'tree', label: 'Tree', icon: ListTree },
  { value: 'areas', label: 'By Area', icon: Layers },
  { value: 'alphabetical', label: 'A-Z', icon: ArrowDownAZ },
];

export interface ViewModeSelectorProps {
  value: ViewMode;
  onChange: (value: ViewMode) => void;
  /** "By Area" is offered only to users who use areas. */
  useAreas: boolean;
  narrow?: boolean;
}

export function ViewModeSelector({ value, onChange, useAreas, narrow }: ViewModeSelectorProps) {
  const options = useAreas ? OPTIONS : OPTIONS.filter((option) => option.value !== 'areas');
  return (
    <ChoiceControl
      options={options}
      value={value}
      onChange={onChange}
      narrow={narrow}
      tabListName="View mode"
      buttonName={(label) => `Change view (current: ${label})`}
      tooltip={(label) => `View: ${label}`}
    />
  );
}
