// Real touch input for browser tests, through the DevTools protocol (`cdp`: a page's CDP session).

const touch = (cdp, type, points) =>
  cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map(([x, y], id) => ({ x, y, id })) });

// Touch times in seconds: each double tap comes a second after the one before and takes 150 ms, as a
// finger does, however long the busy test machine takes to deliver the events.
let clock = Date.now() / 1000;
export async function doubleTap(cdp, x, y) {
  clock += 1;
  for (const at of [0, 0.04, 0.11, 0.15]) {
    const start = at === 0 || at === 0.11;
    await cdp.send('Input.dispatchTouchEvent', { type: start ? 'touchStart' : 'touchEnd', touchPoints: start ? [{ x, y, id: 0 }] : [], timestamp: clock + at });
  }
}

/** Two animation frames of the page: what a touch set off has been drawn. */
export const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

/** Two fingers on a horizontal line through (cx, cy), spread from `from` to `to` px apart in four moves. */
export async function pinch(cdp, [cx, cy], from, to) {
  await touch(cdp, 'touchStart', [[cx - from / 2, cy], [cx + from / 2, cy]]);
  for (let step = 1; step <= 4; step++) {
    const d = from + ((to - from) * step) / 4;
    await touch(cdp, 'touchMove', [[cx - d / 2, cy], [cx + d / 2, cy]]);
  }
  await touch(cdp, 'touchEnd', []);
}
