// The initial view a host asks for at mount time (fit, zoom, sheet, page), applied through the
// product's view tools; a step whose tool is missing or fails is skipped.

async function tryTool(scope, name, args) {
  try {
    return await scope.runTool(name, args);
  } catch {
    return undefined;
  }
}

const clamp = (v, lo, hi) => Math.max(lo, Math.min(hi, v));

export async function applyInitialView(scope, view = {}) {
  const state = (await tryTool(scope, 'view.state', {})) ?? {};
  if (view.fit) await tryTool(scope, 'view.fit', { mode: view.fit });
  if (Number(view.zoom) > 0) await tryTool(scope, 'view.setZoom', { zoom: Number(view.zoom) });
  if (Number(view.sheet) >= 1) {
    const last = Math.max(0, (Number(state.sheetCount) || 1) - 1);
    await tryTool(scope, 'view.goToSheet', { index: clamp(Math.round(Number(view.sheet) - 1), 0, last) });
  }
  if (Number(view.page) >= 1) {
    const count = Number(state.pageCount) || Number(state.slideCount) || Number(state.sheetCount) || 0;
    let index = Math.round(Number(view.page) - 1);
    if (count > 0) index = clamp(index, 0, count - 1);
    // Both forms: the Markdown viewer counts pages from 1, the others from 0.
    await tryTool(scope, 'view.goToPage', { index, page: index + 1 });
  }
}
