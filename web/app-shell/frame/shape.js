// Window-shape classes: ah-port (portrait, decided only when the width changes) and ah-kb (the
// height dropped well below the tallest seen since, as when an on-screen keyboard shows).

export function followShape(win, doc) {
  const root = doc.documentElement;
  let width = -1;
  let tallest = 0;
  function update() {
    const w = win.innerWidth;
    const h = win.innerHeight;
    if (w !== width) {
      width = w;
      tallest = h;
      root.classList.toggle('ah-port', h > w);
    }
    tallest = Math.max(tallest, h);
    root.classList.toggle('ah-kb', tallest - h > 150);
  }
  update();
  win.addEventListener('resize', update);
  return update;
}
