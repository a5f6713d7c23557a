import { render } from 'preact';
import { StartPage } from './frame/StartPage';

render(<StartPage />, document.getElementById('app')!);
