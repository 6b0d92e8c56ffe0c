// Pasting HTML (from a web page or a word processor) as Markdown through turndown, loaded on
// first use; plain text pastes stay with the editor.
let service = null;
function turndown() {
  service ??= import('turndown').then(({ default: TurndownService }) => {
    const td = new TurndownService({ headingStyle: 'atx', codeBlockStyle: 'fenced', bulletListMarker: '-', emDelimiter: '*' });
    td.remove(['script', 'style', 'meta', 'link', 'title']);
    return td;
  });
  return service;
}

export async function htmlToMarkdown(html) {
  return (await turndown()).turndown(html);
}

export function installPaste(editor, pasteMode) {
  editor.view.contentDOM.addEventListener(
    'paste',
    (event) => {
      const html = event.clipboardData?.getData('text/html');
      if (!html || pasteMode() !== 'markdown' || editor.view.state.readOnly) return;
      event.preventDefault();
      event.stopPropagation();
      htmlToMarkdown(html).then((md) => editor.insert(md));
    },
    true,
  );
}
