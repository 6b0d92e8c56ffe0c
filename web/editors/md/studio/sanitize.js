// Everything the preview shows passes here: no scripts, no event handlers, no frames or forms,
// and links only to the web, mail, telephone or an anchor of this document.
import DOMPurify from 'dompurify';

const LINK = /^(https?:|mailto:|tel:|#)/i;
const IMAGE = /^(https?:|data:image\/(png|jpe?g|gif|webp|svg\+xml);|blob:)/i;
const RELATIVE = /^(?![a-z][a-z0-9+.-]*:)(?!\/\/)[^\s]*$/i;

let purifier = null;

function make(win) {
  const p = DOMPurify(win);
  p.addHook('afterSanitizeAttributes', (node) => {
    if (node.hasAttribute('href')) {
      const href = node.getAttribute('href').trim();
      if (!LINK.test(href)) node.removeAttribute('href');
      else if (!href.startsWith('#')) {
        node.setAttribute('target', '_blank');
        node.setAttribute('rel', 'noopener noreferrer');
      }
    }
    if (node.hasAttribute('src')) {
      const src = node.getAttribute('src').trim();
      if (!IMAGE.test(src) && !RELATIVE.test(src)) node.removeAttribute('src');
    }
    if (node.nodeName === 'INPUT' && node.getAttribute('type') !== 'checkbox') node.remove();
    else if (node.nodeName === 'INPUT') node.setAttribute('disabled', '');
  });
  return p;
}

/** Safe HTML text of `html`. */
export function sanitize(html, win = window) {
  purifier ??= make(win);
  return purifier.sanitize(html, {
    FORBID_TAGS: ['script', 'style', 'iframe', 'frame', 'object', 'embed', 'form', 'base', 'link', 'meta', 'textarea', 'select', 'button'],
    FORBID_ATTR: ['srcset', 'action', 'formaction', 'xlink:href', 'ping'],
    ADD_ATTR: ['data-line', 'data-kind', 'target'],
    ALLOW_DATA_ATTR: false,
    ALLOWED_URI_REGEXP: /^(?:(?:https?|mailto|tel|data|blob):|#|[^a-z]|[a-z0-9+.-]+(?:[^a-z0-9+.:-]|$))/i,
  });
}
