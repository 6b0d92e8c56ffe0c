// /app-shell.js: the program's app home, settings, update banner, default apps and window
// frame. Loaded deferred after the suite's scripts; does nothing in a plain browser.
import { startShell } from './shell.js';

startShell(window);
