// The phone view follows the window's size, not the screen's; a change of height alone never
// switches it.

const PHONE_MAX = 600;
const SETTLE_MS = 300;

export function followWindowSize({ win, mark }) {
  const size = () => ({ w: win.innerWidth, h: win.innerHeight });
  const wanted = () => {
    const { w, h } = size();
    return Math.min(w || win.screen.width, h || win.screen.height) <= PHONE_MAX;
  };
  const decide = (why) => {
    const mobile = win.KovaSuiteMobile;
    if (!mobile || typeof mobile.set !== 'function') return;
    const want = wanted();
    if (why === 'start' ? mobile.choice !== null : want === !!mobile.active) return;
    mark('mobile:switch', { why, want, ...size() });
    mobile.set(want);
  };

  decide('start');
  let lastWidth = win.innerWidth;
  let timer = 0;
  win.addEventListener('resize', () => {
    win.clearTimeout(timer);
    timer = win.setTimeout(() => {
      if (win.innerWidth === lastWidth) return;
      lastWidth = win.innerWidth;
      decide('resize');
    }, SETTLE_MS);
  });
}
