// Prepended to emscripten modules that may run in Node. This emscripten release
// loads the .wasm with fetch() whenever fetch exists, and Node 18+ has one that
// cannot open a file path; hiding it here sends Node down the fs path instead.
var fetch = typeof process == 'object' && typeof process.versions == 'object' &&
    typeof process.versions.node == 'string'
  ? undefined
  : typeof globalThis.fetch == 'function' ? globalThis.fetch.bind(globalThis) : undefined;
