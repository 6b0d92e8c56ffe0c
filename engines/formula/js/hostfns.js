// The functions the host layer computes, by name: each has an argument count
// range and a call(ctx, args, node) over lazily evaluated arguments.

import { TEXT_FUNCTIONS, DATE_FUNCTIONS } from './hostfns-text.js';
import { MATH_FUNCTIONS } from './hostfns-math.js';
import { LOOKUP_FUNCTIONS } from './hostfns-lookup.js';

export const HOST_FUNCTIONS = Object.freeze({
  ...TEXT_FUNCTIONS,
  ...DATE_FUNCTIONS,
  ...MATH_FUNCTIONS,
  ...LOOKUP_FUNCTIONS,
});

/** Host functions whose result is a reference the formula may keep using as one. */
export const REFERENCE_RESULTS = new Set(['OFFSET', 'INDIRECT', 'CHOOSE', 'SWITCH', 'SINGLE', 'IFNA']);
