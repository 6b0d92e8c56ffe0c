// /app-bridge.js: joins a page of the program to the native host. It runs first in the page's
// head, only in the top window of a program window, and does nothing in a plain browser.
import { startBridge } from './bridge.js';

startBridge(window);
