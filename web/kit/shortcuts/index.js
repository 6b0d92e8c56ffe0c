// KovaShortcuts: the Office-, Hancom- and Ichitaro-style keyboard profiles of the editors.
import { matches } from './keys.js';
import { bindings, defaultProfile, family, names, profiles } from './profiles.js';
import { create } from './runner.js';

export const KovaShortcuts = Object.freeze({ names, profiles, matches, family, defaultProfile, bindings, create });

globalThis.KovaShortcuts = KovaShortcuts;
