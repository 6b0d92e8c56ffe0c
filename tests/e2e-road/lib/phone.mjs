// The suite window at a phone's size (390 × 844) in its phone view, and real clicks on its controls.

/** The main window once the phone view is on; `centre(sel)` waits for a shown element's middle, `press(sel)` clicks it. */
export async function phoneWindow(road) {
  const main = await road.window('main', 120000);
  await road.until(main, 'the suite shell', 'return !!window.KovaSuiteTabs', 60000);
  await road.size(main, 390, 844);
  await road.until(main, 'the phone view', 'return innerWidth <= 400 && window.KovaSuiteMobile?.active === true', 60000);
  const centre = (sel) => road.until(main, sel, `const el = document.querySelector('${sel}');
    const r = el && !el.closest('[hidden]') && el.getBoundingClientRect();
    return r && r.width > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null`);
  const press = async (sel) => {
    const at = await centre(sel);
    await road.click(main, at.x, at.y);
  };
  return { main, centre, press };
}
