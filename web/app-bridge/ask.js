// The unsaved-changes question of the window's flows: the kit's one question in the bridge's words.
import { askUnsaved, nameFromTitle } from '../kit/saving.js';

export { nameFromTitle };

export function makeAsk({ doc, t, origins }) {
  return function askSave(name, options = {}) {
    return askUnsaved({ doc, t, name: name || origins.current()?.name || '', detach: !!options.detach });
  };
}
