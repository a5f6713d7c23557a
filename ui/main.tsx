import '@fontsource-variable/geist';
import '@fontsource-variable/geist-mono';
import './frame/styles.css';
import { render } from 'preact';
import { RootLayout } from './frame/RootLayout';
import { installThemeTokens } from './frame/themeTokens';

installThemeTokens();
render(<RootLayout />, document.getElementById('app')!);
