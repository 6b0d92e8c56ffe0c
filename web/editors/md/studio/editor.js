// The source editor: CodeMirror 6 with Markdown highlighting, line numbers, wrap, history,
// search and a read-only switch; the rest of the studio talks to it through this object.
import { defaultKeymap, history, historyKeymap, indentWithTab, redo, undo } from '@codemirror/commands';
import { markdown, markdownLanguage } from '@codemirror/lang-markdown';
import { HighlightStyle, syntaxHighlighting, defaultHighlightStyle } from '@codemirror/language';
import { highlightSelectionMatches, search, searchKeymap } from '@codemirror/search';
import { Compartment, EditorSelection, EditorState } from '@codemirror/state';
import {
  EditorView, drawSelection, highlightActiveLine, highlightActiveLineGutter, keymap, lineNumbers,
} from '@codemirror/view';
import { tags } from '@lezer/highlight';
import { MAX_NESTING_DEPTH } from './syntax.js';

export const MAX_MATCHES = 10_000;

// A quote or list marker inside MAX_NESTING_DEPTH open quotes and list items begins a paragraph of the
// rest of the line.
const LIST_MARK = /^(?:[-+*]|\d{1,9}[.)])(?:[ \t]|$)/;
const NESTING = new Set(['Blockquote', 'ListItem']);
export const nestingCap = {
  parseBlock: [
    {
      name: 'NestingCap',
      before: 'Blockquote',
      parse(cx, line) {
        if (cx.depth <= MAX_NESTING_DEPTH) return false; // each level is at least one open block
        if (line.next !== 62 && !LIST_MARK.test(line.text.slice(line.pos, line.pos + 11))) return false; // 62: ">"
        let open = 0;
        for (let d = 0; d < cx.depth; d++) if (NESTING.has(cx.parentType(d).name)) open++;
        if (open < MAX_NESTING_DEPTH) return false;
        cx.addElement(cx.elt('Paragraph', cx.lineStart + line.pos, cx.lineStart + line.text.length));
        cx.nextLine();
        return true;
      },
    },
  ],
};

const mdStyle = HighlightStyle.define([
  // Headings keep the line height: uniform lines keep CodeMirror's height map cheap on long texts.
  { tag: [tags.heading1, tags.heading2, tags.heading3, tags.heading4, tags.heading5, tags.heading6], fontWeight: '700', color: 'var(--md-heading, inherit)' },
  { tag: tags.strong, fontWeight: '700' },
  { tag: tags.emphasis, fontStyle: 'italic' },
  { tag: tags.strikethrough, textDecoration: 'line-through' },
  { tag: [tags.link, tags.url], color: 'var(--md-link)' },
  { tag: tags.monospace, fontFamily: 'var(--font-mono)', color: 'var(--md-code)' },
  { tag: [tags.processingInstruction, tags.meta], color: 'var(--text-3)' },
  { tag: tags.quote, color: 'var(--text-2)', fontStyle: 'italic' },
]);

const theme = EditorView.theme({
  '&': { height: '100%', backgroundColor: 'var(--surface)', color: 'var(--text)' },
  '.cm-scroller': { fontFamily: 'var(--font-mono)', lineHeight: '1.6' },
  '.cm-content': { caretColor: 'var(--text)', padding: '12px 0' },
  '.cm-gutters': { backgroundColor: 'var(--surface-2)', color: 'var(--text-3)', borderRight: '1px solid var(--line)' },
  '.cm-activeLine': { backgroundColor: 'color-mix(in srgb, var(--focus) 6%, transparent)' },
  '&.cm-focused': { outline: 'none' },
});

/**
 * parent: the element; onChange(update): after every document change; onScroll(): scrolling.
 * Returns the editor object.
 */
export function createEditor(parent, { text = '', fontSize = 14, lineNumbers: numbers = true, wrap = true, onChange, onSelection }) {
  const gutter = new Compartment();
  const wrapping = new Compartment();
  const readOnly = new Compartment();
  const size = new Compartment();
  const sizeTheme = (px) => EditorView.theme({ '.cm-scroller': { fontSize: `${px}px` } });
  const gutterExt = (on) => (on ? [lineNumbers(), highlightActiveLineGutter()] : []);

  const extensions = [
        gutter.of(gutterExt(numbers)),
        wrapping.of(wrap ? EditorView.lineWrapping : []),
        readOnly.of([EditorState.readOnly.of(false), EditorView.editable.of(true)]),
        size.of(sizeTheme(fontSize)),
        history(),
        // A steady caret: restarting the blink animation on every key cost about a third of a
        // key's work on a long text (style recalculation and animation updates each time).
        drawSelection({ cursorBlinkRate: 0 }),
        highlightActiveLine(),
        highlightSelectionMatches(),
        search({ top: true }),
        markdown({ base: markdownLanguage, extensions: [nestingCap] }),
        syntaxHighlighting(mdStyle),
        syntaxHighlighting(defaultHighlightStyle, { fallback: true }),
        keymap.of([...defaultKeymap, ...historyKeymap, ...searchKeymap, indentWithTab]),
        theme,
        EditorView.updateListener.of((u) => {
          if (u.docChanged) onChange?.(u);
          else if (u.selectionSet) onSelection?.(u);
        }),
  ];
  const view = new EditorView({ parent, state: EditorState.create({ doc: text, extensions }) });

  const doc = () => view.state.doc;
  const current = () =>
    extensions.map((ext) => {
      for (const c of [gutter, wrapping, readOnly, size]) if (ext?.compartment === c) return c.of(c.get(view.state));
      return ext;
    });
  const clampPos = (n) => Math.max(0, Math.min(doc().length, n));

  function dispatch(spec) {
    view.dispatch({ ...spec, scrollIntoView: true, userEvent: spec.userEvent ?? 'input.api' });
  }

  return {
    view,
    text: () => doc().toString(),
    length: () => doc().length,
    lineCount: () => doc().lines,
    /** Replaces everything; with fresh=true the undo history starts anew (a newly opened file). */
    setText(next, fresh = false) {
      // A fresh state keeps the current switches: compartments hold their last configuration.
      if (fresh) view.setState(EditorState.create({ doc: next, extensions: current() }));
      else dispatch({ changes: { from: 0, to: doc().length, insert: next }, selection: { anchor: 0 } });
    },
    insert(text) {
      const { from, to } = view.state.selection.main;
      dispatch({ changes: { from, to, insert: text }, selection: { anchor: from + text.length } });
    },
    replaceRange(from, to, text) {
      dispatch({ changes: { from: clampPos(from), to: clampPos(to), insert: text }, selection: { anchor: clampPos(from) + text.length } });
    },
    select(from, to = from) {
      dispatch({ selection: EditorSelection.single(clampPos(from), clampPos(to)) });
    },
    goToLine(line) {
      const l = doc().line(Math.max(1, Math.min(doc().lines, line)));
      view.dispatch({ selection: { anchor: l.from }, effects: EditorView.scrollIntoView(l.from, { y: 'start' }) });
    },
    selection() {
      const { from, to } = view.state.selection.main;
      return { from, to, text: view.state.sliceDoc(from, to), line: doc().lineAt(from).number };
    },
    /** Case-insensitive search: { total (≤ MAX_MATCHES), first (offset) } and selects the first. */
    find(query) {
      if (!query) {
        const at = view.state.selection.main.head;
        view.dispatch({ selection: { anchor: at } });
        return { total: 0, first: -1 };
      }
      const hay = doc().toString().toLowerCase();
      const needle = query.toLowerCase();
      let total = 0;
      let first = -1;
      for (let i = hay.indexOf(needle); i >= 0 && total < MAX_MATCHES; i = hay.indexOf(needle, i + needle.length)) {
        if (first < 0) first = i;
        total++;
      }
      if (first >= 0) view.dispatch({ selection: { anchor: first, head: first + query.length }, effects: EditorView.scrollIntoView(first, { y: 'center' }) });
      return { total, first };
    },
    lineOf: (pos) => doc().lineAt(clampPos(pos)).number,
    undo: () => undo(view),
    redo: () => redo(view),
    setReadOnly(on) {
      // A reconfiguration costs a pass over the state: none when the switch stands as asked.
      if (view.state.readOnly === !!on) return;
      view.dispatch({ effects: readOnly.reconfigure([EditorState.readOnly.of(!!on), EditorView.editable.of(!on)]) });
    },
    setLineNumbers: (on) => view.dispatch({ effects: gutter.reconfigure(gutterExt(on)) }),
    setWrap: (on) => view.dispatch({ effects: wrapping.reconfigure(on ? EditorView.lineWrapping : []) }),
    setFontSize: (px) => view.dispatch({ effects: size.reconfigure(sizeTheme(px)) }),
    /** Wraps the selection in marks (bold, italic …) or prefixes its lines. */
    wrapSelection(before, after = before) {
      const { from, to } = view.state.selection.main;
      const inner = view.state.sliceDoc(from, to);
      dispatch({ changes: { from, to, insert: before + inner + after }, selection: { anchor: from + before.length, head: from + before.length + inner.length } });
    },
    prefixLines(prefix) {
      const { from, to } = view.state.selection.main;
      const changes = [];
      for (let n = doc().lineAt(from).number; n <= doc().lineAt(to).number; n++) changes.push({ from: doc().line(n).from, insert: prefix });
      dispatch({ changes });
    },
    topLine() {
      const block = view.lineBlockAtHeight(view.scrollDOM.scrollTop);
      return doc().lineAt(block.from).number;
    },
    scrollToLine(line) {
      const l = doc().line(Math.max(1, Math.min(doc().lines, line)));
      view.scrollDOM.scrollTop = view.lineBlockAt(l.from).top;
    },
    focus: () => view.focus(),
  };
}
