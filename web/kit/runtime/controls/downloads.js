// Product downloads: anchors made through the document substitute are clicked through here, so
// the host's onDownload (or a denied permission) decides before the browser saves anything.

const isBlobOrData = (href) => /^(blob|data):/i.test(String(href ?? ''));

/**
 * ctx: { win, options, product, denied(action), emit, takeSaveIntent() }. Returns
 * { current() (the onDownload in effect, or undefined), prepareElement(el), hostGiven }.
 */
export function makeDownloads({ win, options, product, denied, emit, takeSaveIntent }) {
  const hostOnDownload = typeof options.onDownload === 'function' ? options.onDownload : null;

  // The runtime's own onDownload stands in for the host's, and also exists while downloading
  // is denied; frame products call it themselves, so it must refuse in the same way.
  async function runtimeOnDownload(file) {
    if (denied('download')) {
      emit('permissiondenied', { action: 'download', via: 'download' });
      return true;
    }
    return hostOnDownload(file);
  }
  const current = () => (hostOnDownload || denied('download') ? runtimeOnDownload : undefined);
  Object.defineProperty(options, 'onDownload', { get: current, configurable: true, enumerable: true });

  async function intercept(anchor, nativeClick, name, intent) {
    const href = anchor.href;
    // Read before the product can revoke the URL right after its click.
    const fetched = win.fetch(href).then((res) => res.blob());
    let blob;
    try {
      blob = await fetched;
    } catch (err) {
      console.error(err);
      nativeClick.call(anchor);
      return;
    }
    let handled = false;
    try {
      handled = (await current()({ blob, name, product, intent })) === true;
    } catch (err) {
      console.error(err);
    }
    emit('download', { blob, name, handled, intent });
    if (handled) return;
    // The product may have revoked its URL by now: the browser saves from a fresh one.
    const fresh = win.URL.createObjectURL(blob);
    const original = anchor.getAttribute('href');
    anchor.setAttribute('href', fresh);
    try {
      nativeClick.call(anchor);
    } finally {
      if (original === null) anchor.removeAttribute('href');
      else anchor.setAttribute('href', original);
      win.setTimeout(() => win.URL.revokeObjectURL(fresh), 60_000);
    }
  }

  function prepareElement(el) {
    if (el?.localName !== 'a') return el;
    const nativeClick = el.click;
    el.click = function click() {
      const download = isBlobOrData(this.href);
      if (download && denied('download')) {
        emit('permissiondenied', { action: 'download', via: 'download' });
        return;
      }
      if (!download && !this.hasAttribute('download')) {
        nativeClick.call(this);
        return;
      }
      const intent = takeSaveIntent();
      if (intent) this.setAttribute('data-kova-save', intent);
      if (download && current()) {
        const name = this.getAttribute('download') || 'download';
        intercept(this, nativeClick, name, intent);
        return;
      }
      nativeClick.call(this);
    };
    return el;
  }

  return { current, prepareElement, hostGiven: !!hostOnDownload };
}
