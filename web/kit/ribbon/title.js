// Title centring: keeps the document name centred on the whole title bar and, when space runs
// out, first drops the command-search label, then the save-state text.

export const VERSION = '1.0.1';
const STEPS = ['sro-title-n1', 'sro-title-n2'];
const CUT_NAME_MIN = 80;

export function attach(bar) {
  if (!bar) return null;
  const doc = bar.ownerDocument;
  const view = doc.defaultView;
  let frame = 0;
  let detached = false;
  let mid = null;

  function tight(name) {
    const area = mid.getBoundingClientRect();
    const box = name.getBoundingClientRect();
    if (box.width > area.width + 0.5 || mid.scrollWidth > mid.clientWidth + 0.5) return true;
    const base = name.querySelector('.sro-docname-base');
    return !!base && base.scrollWidth > base.clientWidth + 0.5 && base.getBoundingClientRect().width < CUT_NAME_MIN;
  }

  function centre() {
    frame = 0;
    if (detached) return;
    const area = bar.querySelector('.sro-titlemid');
    const name = area?.querySelector('.sro-docname');
    if (area !== mid) {
      if (mid) sizes.unobserve(mid);
      mid = area;
      if (mid) sizes.observe(mid);
    }
    if (!mid || !name) return;
    bar.classList.remove(...STEPS);
    name.style.transform = '';
    for (const step of STEPS) {
      if (!tight(name)) break;
      bar.classList.add(step);
    }
    const whole = bar.getBoundingClientRect();
    const area2 = mid.getBoundingClientRect();
    const box = name.getBoundingClientRect();
    const ideal = whole.left + whole.width / 2 - box.width / 2;
    const left = Math.max(area2.left, Math.min(ideal, area2.right - box.width));
    const dx = Math.round(left - box.left);
    if (Math.abs(left - box.left) >= 0.5 && dx !== 0) name.style.transform = `translateX(${dx}px)`;
  }

  function update() {
    if (!frame && !detached) frame = view.requestAnimationFrame(centre);
  }

  const sizes = new view.ResizeObserver(() => update());
  sizes.observe(bar);
  const mutations = new view.MutationObserver((records) => {
    if (records.some((r) => !(r.type === 'attributes' && r.target === bar && r.attributeName === 'class'))) update();
  });
  mutations.observe(bar, {
    subtree: true,
    childList: true,
    characterData: true,
    attributes: true,
    attributeFilter: ['hidden', 'class', 'value', 'aria-selected'],
  });
  view.addEventListener('resize', update);
  doc.fonts?.addEventListener?.('loadingdone', update);
  doc.fonts?.ready?.then(update, () => {});
  update();

  return {
    update,
    detach() {
      detached = true;
      if (frame) view.cancelAnimationFrame(frame);
      frame = 0;
      sizes.disconnect();
      mutations.disconnect();
      view.removeEventListener('resize', update);
      doc.fonts?.removeEventListener?.('loadingdone', update);
    },
  };
}
