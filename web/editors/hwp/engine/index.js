// Entry point of the HWP engine: format detection and document creation.
import { HwpDocument } from './document.js';
import { isCfb } from './cfb.js';
import { isZip } from './zip.js';
import { readHwp } from './hwp-reader.js';
import { readHwpx } from './hwpx-reader.js';
import { readHml, isHml } from './hml.js';
import { blankDocument } from './model.js';
import { LIMITS, HwpError, limitError, fail } from './errors.js';
import { fromUtf8 } from './bytes.js';

export { HwpDocument, HwpError, LIMITS };

function toBytes(input) {
  if (input instanceof Uint8Array) return input;
  if (input instanceof ArrayBuffer) return new Uint8Array(input);
  if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  throw fail('unknownFormat', 'UNKNOWN_FORMAT');
}

/** Detects HWP 5 (CFB), HWPX (ZIP) or HML (XML) and reads it. `options.limits` overrides byte limits. */
export async function openHwpDocument(bytes, name = '', options = {}) {
  void name; // the content decides the format, not the file name
  const data = toBytes(bytes);
  const limits = { ...LIMITS, ...(options.limits || {}) };
  if (data.length > limits.document) throw limitError(limits.document);
  let model, format;
  try {
    ({ model, format } = await read(data, limits));
  } catch (e) {
    // Anything but our own errors means malformed input the checks did not name.
    if (e instanceof HwpError) throw e;
    throw fail('damaged', 'DAMAGED');
  }
  return new HwpDocument(model, format, data.slice(), options);
}

async function read(data, limits) {
  let model, format;
  if (isCfb(data)) {
    model = await readHwp(data, limits);
    format = 'hwp';
  } else if (isZip(data)) {
    model = await readHwpx(data, limits);
    format = 'hwpx';
  } else {
    if (data.length > limits.xmlEntry) throw limitError(limits.xmlEntry);
    // HML is UTF-8, or UTF-16LE with a byte order mark.
    const wide = data[0] === 0xff && data[1] === 0xfe;
    const decode = (b) => (wide ? new TextDecoder('utf-16le').decode(b) : fromUtf8(b)).replace(/^\ufeff/, '');
    if (!isHml(decode(data.subarray(0, 4096)))) throw fail('unknownFormat', 'UNKNOWN_FORMAT');
    const text = decode(data);
    model = readHml(text);
    format = 'hml';
  }
  return { model, format };
}

export function createBlankDocument(options = {}) {
  return new HwpDocument(blankDocument(), 'hwpx', null, options);
}
