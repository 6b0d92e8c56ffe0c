// The engine's own memory for one open: the size of its WebAssembly memory before and after
// opening (that memory only grows, so "after" is its high-water mark), next to the file's
// unpacked size.
//
// usage: node engine_memory.mjs BUILD_DIR FILE.docx
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const [build, file] = process.argv.slice(2);
const factory = createRequire(import.meta.url)(path.join(build, 'engines/writer/wasm/engine.js'));
const module = await factory({});
const before = module.HEAP8.length;
const bytes = readFileSync(file);
const result = globalThis.KovaWasm.open(new Uint8Array(bytes));
if (!result.ok) throw new Error(result.error);
const after = module.HEAP8.length;

// Unpacked size: the sizes the central directory declares.
let unpacked = 0;
const eocd = bytes.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
let at = bytes.readUInt32LE(eocd + 16);
for (let i = 0, n = bytes.readUInt16LE(eocd + 10); i < n; i++) {
  unpacked += bytes.readUInt32LE(at + 24);
  at += 46 + bytes.readUInt16LE(at + 28) + bytes.readUInt16LE(at + 30) + bytes.readUInt16LE(at + 32);
}
const mib = (n) => Math.round((n / 1048576) * 10) / 10;
console.log(JSON.stringify({
  fileMiB: mib(bytes.length), unpackedMiB: mib(unpacked),
  engineMemoryBeforeMiB: mib(before), engineMemoryAfterMiB: mib(after),
  grownOverUnpacked: Math.round(((after - before) / unpacked) * 100) / 100,
  modelTextMiB: mib(result.model.length),
}));
