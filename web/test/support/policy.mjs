// The content-security policy the program sends with every page.
export const PAGE_POLICY =
  "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; " +
  "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data: blob:; " +
  "connect-src 'self' ipc: http://ipc.localhost data: blob:; media-src 'self' data: blob:; " +
  "frame-src 'self' blob:; object-src 'none'; base-uri 'self'; form-action 'none'; " +
  "frame-ancestors 'self'";
