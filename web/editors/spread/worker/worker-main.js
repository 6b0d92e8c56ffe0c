// The document worker's entry: messages are handled strictly one after another, in arrival order.
import { SpreadDocument } from './document.js';

const doc = new SpreadDocument();
let queue = Promise.resolve();

self.addEventListener('message', (event) => {
  const msg = event.data;
  queue = queue.then(async () => {
    const answer = await doc.handle(msg);
    try {
      self.postMessage(answer);
    } catch (err) {
      self.postMessage({ id: answer.id, ok: false, error: err?.message || String(err) });
    }
  });
});
