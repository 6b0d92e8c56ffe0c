// Closing a window with unsaved changes and answering "저장" saves the document in place, whatever
// editor holds it; then the window closes and the program ends.
import assert from 'node:assert/strict';

import { STEP_MS } from './lib/editors.mjs';
import { answerSave, eachDocument } from './lib/unsaved-docs.mjs';

// Opened from the command line, the document has the window; the window manager closes it.
eachDocument('window close', 'close-save', {
  args: (doc) => [doc],
  run: async (road, win, name) => {
    await road.close(win);
    await answerSave(road, win, `${name} — Save before closing?`);
    const ended = await road.ended(STEP_MS);
    assert.equal(ended.code, 0);
    return null;
  },
});
