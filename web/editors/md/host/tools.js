// The Markdown editor's automation tools, over the studio interface.

const err = (message, code) => Object.assign(new Error(message), { code });
const obj = (properties, required = []) => ({ type: 'object', properties, required, additionalProperties: false });
const MODES = ['live', 'split', 'source', 'read'];

function text(v, name) {
  if (typeof v !== 'string') throw err(`${name} must be a string`, -32602);
  return v;
}
function whole(v, name, min = 0) {
  if (!Number.isInteger(v) || v < min) throw err(`${name} must be an integer of at least ${min}`, -32602);
  return v;
}

/** studio(): the studio interface once ready. */
export function makeTools(studio) {
  return {
    'md.read': {
      description: 'Read the Markdown text, or the lines [first, last] counted from 1.',
      params: obj({ lines: { type: 'array', items: { type: 'integer', minimum: 1 }, minItems: 2, maxItems: 2 } }),
      mutating: false,
      run: (args) => ({ text: studio().read(args).text }),
    },
    'md.outline': {
      description: 'The headings: level, text and line (from 1).',
      params: obj({}),
      mutating: false,
      run: () => ({ headings: studio().info().headings }),
    },
    'md.insert': {
      description: 'Insert text at the cursor.',
      params: obj({ text: { type: 'string' } }, ['text']),
      mutating: true,
      run: (args) => ({ ok: studio().insert(text(args.text, 'text')) !== false }),
    },
    'md.replaceRange': {
      description: 'Replace the characters [from, to) (offsets from 0; a line end counts as one character).',
      params: obj({ from: { type: 'integer', minimum: 0 }, to: { type: 'integer', minimum: 0 }, text: { type: 'string' } }, ['from', 'to', 'text']),
      mutating: true,
      run(args) {
        const from = whole(args.from, 'from');
        const to = whole(args.to, 'to');
        if (to < from) throw err('to must not be before from', -32602);
        if (to > studio().text().length) throw err('to is past the end of the text', -32602);
        return { ok: studio().replaceRange(from, to, text(args.text, 'text')) !== false };
      },
    },
    'md.setText': {
      description: 'Replace the whole document.',
      params: obj({ text: { type: 'string' } }, ['text']),
      mutating: true,
      run: (args) => ({ ok: studio().setText(text(args.text, 'text')) !== false }),
    },
    'md.goToLine': {
      description: 'Move the cursor to a line (from 1) and show it.',
      params: obj({ line: { type: 'integer', minimum: 1 } }, ['line']),
      mutating: false,
      run: (args) => ({ ok: studio().goToLine(whole(args.line, 'line', 1)) !== false }),
    },
    'view.search': {
      description: 'Find text (case-insensitive), select the first match; an empty query clears. total: matches (at most 10,000); count: the selected match (1) or 0.',
      params: obj({ query: { type: 'string' } }, ['query']),
      mutating: false,
      run: (args) => studio().search(text(args.query ?? '', 'query')),
    },
    'md.setView': {
      description: 'Show the live, split, source or read view.',
      params: obj({ mode: { type: 'string', enum: MODES } }, ['mode']),
      mutating: false,
      run(args) {
        if (!MODES.includes(args.mode)) throw err(`mode must be one of ${MODES.join(', ')}`, -32602);
        return { ok: studio().setMode(args.mode) !== false };
      },
    },
  };
}
