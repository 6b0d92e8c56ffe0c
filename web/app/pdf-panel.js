// The PDF editor's page list without a document: until a PDF is open the list has nothing to show,
// yet its button opens an empty pane beside the empty page area. While the editor holds no
// document its root carries `site-pdf-empty`, which hides the list and its button; the editor's
// own choice stays, so that opening a document shows the list as the user left it.

const CSS = `.editor-host .site-pdf-empty :is(.kpdf-panel[data-panel="nav"], .kpdf-bar [data-action="nav"]){display:none!important}`;

/** No document: the editor's page count reads "/ 0" (it writes the count of the open document). */
export const emptyTotal = (text) => /\/\s*0\s*$/.test(String(text ?? ''));

const wired = new WeakSet();

function follow(host) {
  if (!host || wired.has(host)) return;
  const total = host.querySelector('.kpdf-total');
  const root = total?.closest('[data-kova-pdf]');
  if (!root) {
    // The editor builds its frame after the host exists: wait for its page count.
    if (host.__kovaPdfPanelWait) return;
    host.__kovaPdfPanelWait = new MutationObserver(() => {
      if (!host.querySelector('.kpdf-total')) return;
      host.__kovaPdfPanelWait.disconnect();
      host.__kovaPdfPanelWait = null;
      follow(host);
    });
    host.__kovaPdfPanelWait.observe(host, { childList: true, subtree: true });
    return;
  }
  wired.add(host);
  const paint = () => root.classList.toggle('site-pdf-empty', emptyTotal(total.textContent));
  paint();
  new MutationObserver(paint).observe(total, { childList: true, characterData: true, subtree: true });
}

export function initPdfPanel({ onTabs, onOpen } = {}) {
  if (!document.getElementById('pdf-panel')) {
    const style = document.createElement('style');
    style.id = 'pdf-panel';
    style.textContent = CSS;
    document.head.append(style);
  }
  const wire = () => document.querySelectorAll('.editor-host[data-editor="pdf"]').forEach(follow);
  onTabs?.(wire);
  onOpen?.(wire);
  wire();
}
