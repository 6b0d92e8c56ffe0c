// The document worker's entry: messages are handled strictly one after another, in arrival order.
import { SpreadDocument } from './document.js';
import { packMessage, unpackMessage } from './transfer.js';

const doc = new SpreadDocument();
let queue = Promise.resolve();

self.addEventListener('message', (event) => {
  const msg = unpackMessage(event.data);
  queue = queue.then(async () => {
    const answer = await doc.handle(msg);
    try {
      self.postMessage(packMessage(answer));
    } catch (err) {
      self.postMessage({ id: answer.id, ok: false, error: err?.message || String(err) });
    }
  });
});
