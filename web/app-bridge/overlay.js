// Pages of the program open in an overlay frame inside the window (a web view cannot open a
// second browser window); outside addresses go to the system's handler.

const TOP = 44;

/** Where an address goes: "overlay", "external" or null, resolved against a base address. */
export function routeOf(address, base, origin) {
  const text = address == null || String(address) === '' ? 'about:blank' : String(address);
  let url;
  try {
    url = new URL(text, base);
  } catch {
    return null;
  }
  if (url.href === 'about:blank' || url.origin === origin) return { to: 'overlay', url: url.href };
  if (/^(https?|mailto|tel):$/.test(url.protocol)) return { to: 'external', url: url.href };
  return null;
}

export function makeOverlay(ctx) {
  const { win, doc, mark } = ctx;
  let frame = null;

  function closePage() {
    if (!frame) return;
    frame.remove();
    frame = null;
    mark('popup:close');
    if (win.history.state?.kovaPopup) win.history.back();
  }

  function adopt(el) {
    let w;
    try {
      w = el.contentWindow;
      if (!w || !el.contentDocument) return;
    } catch {
      return;
    }
    try {
      w.close = () => {
        if (el === frame) closePage();
      };
    } catch {
      // another origin: left alone
    }
  }

  function openPage(url, options = {}) {
    if (frame) {
      frame.remove();
      frame = null;
    }
    const href = new URL(String(url), doc.baseURI).href;
    const el = doc.createElement('iframe');
    el.id = 'kova-app-popup';
    Object.assign(el.style, {
      position: 'fixed',
      left: '0',
      right: '0',
      top: `${TOP}px`,
      bottom: '0',
      width: '100%',
      height: `calc(100% - ${TOP}px)`,
      border: '0',
      margin: '0',
      zIndex: '2147483000',
      background: '#fff',
      colorScheme: 'light',
    });
    el.src = href;
    el.addEventListener('load', () => adopt(el));
    doc.body.appendChild(el);
    frame = el;
    adopt(el);
    // The entry keeps the page's own address, so a reload never loads the overlay's page in its place.
    if (options.replace) win.history.replaceState({ kovaPopup: true }, '', win.location.href);
    else win.history.pushState({ kovaPopup: true }, '', win.location.href);
    mark('popup:open', { url: href });
    return el.contentWindow;
  }

  win.addEventListener('popstate', () => {
    if (!frame) return;
    frame.remove();
    frame = null;
    mark('popup:close');
  });

  return {
    openPage,
    closePage,
    isOverlay: (w) => !!frame && frame.contentWindow === w,
  };
}
