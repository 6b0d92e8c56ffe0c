// The HWP print preview in the overlay: each page zoomed to the frame's width (never above 1).

export const previewZoom = (innerWidth) => Math.round(Math.min(1, (innerWidth - 24) / 800) * 1000) / 1000;

export function fitPrintPreview(frame) {
  let d;
  try {
    d = frame.contentDocument;
  } catch {
    return;
  }
  if (!d || !/\/studio\/print\.html$/.test(d.location.pathname) || d.getElementById('kova-app-fit')) return;
  const style = d.createElement('style');
  style.id = 'kova-app-fit';
  const zoom = previewZoom(d.defaultView.innerWidth);
  style.textContent = `@media screen{body.rhwp-print-preview{padding-left:8px;padding-right:8px}body.rhwp-print-preview>.page{zoom:${zoom}}}`;
  (d.head ?? d.documentElement).append(style);
}
