// The suite page's views and its address: home or an editor route, history, the window title
// and the start-up route.
import * as tabs from './editors.js';
import { isEngine, isRail, ENGINES } from './engines.js';
import { ROUTES, pathOfRoute, routeOfPath } from './routes.js';
import { t } from './ui.js';

const hooks = { leaveEditor: () => {}, openPalette: () => {}, repaint: () => {}, createDocument: (target) => tabs.newDocument(target) };
let shown = null;

/** Parts that later layers provide: closing the tab-bar menus, the task palette, repainting. */
export function setViewHooks(next) {
  Object.assign(hooks, next);
}

export const shownRoute = () => shown;

function setView(route) {
  const editors = document.getElementById('view-editors');
  const home = document.getElementById('view-home');
  const inEditor = route !== 'home';
  if (shown !== null && shown !== 'home' && !inEditor) hooks.leaveEditor();
  shown = route;
  if (editors) {
    editors.classList.toggle('is-off', !inEditor);
    editors.inert = !inEditor;
  }
  if (home) home.inert = inEditor;
  document.documentElement.classList.toggle('in-editor', inEditor);
}

export function windowTitle(snap = tabs.snapshot(), route = shown ?? 'home') {
  if (route === 'home') return t(ROUTES.home.title, 'web-meta');
  const base = snap.title || t(ROUTES[route].title, 'web-meta');
  return snap.dirty ? `${base} ●` : base;
}

function paintTitle() {
  const title = windowTitle();
  if (document.title !== title) document.title = title;
}

function pushPath(path, { replace = false, state = null } = {}) {
  if (location.pathname === path) return;
  const url = path + location.search;
  if (replace) history.replaceState(state, '', url);
  else history.pushState(state, '', url);
}

/** Shows a route; by default a history entry is pushed when the path changes. */
export function showRoute(route, { push = true } = {}) {
  if (push) pushPath(pathOfRoute(route), { state: route === 'home' ? null : route });
  setView(route);
  if (route === 'home') {
    tabs.activate(null);
    document.getElementById('content')?.focus({ preventScroll: true });
  } else {
    tabs.openRail(route);
  }
  paintTitle();
  hooks.repaint();
}

/** The editor view for a rail, without touching the tabs. */
function showEditorView(rail, { replace }) {
  pushPath(pathOfRoute(rail), { replace, state: rail });
  setView(rail);
}

/** Keeps the view in step with the tab in front. */
export function follow(snap) {
  if (snap.activeKey && snap.rail !== shown) {
    showEditorView(snap.rail, { replace: shown !== 'home' && shown !== null });
  } else if (!snap.activeKey && shown !== null && shown !== 'home') {
    pushPath('/');
    setView('home');
  }
  paintTitle();
}

function takeFragment() {
  const id = decodeURIComponent(location.hash.slice(1));
  if (!id) return;
  history.replaceState(history.state, '', location.pathname + location.search);
  requestAnimationFrame(() => {
    if (id === 'search') {
      hooks.openPalette();
    } else if (id === 'open') {
      const drop = document.getElementById('drop');
      drop?.scrollIntoView({ block: 'center' });
      drop?.querySelector('[data-action="pick"]')?.focus({ preventScroll: true });
    } else {
      document.getElementById(id)?.scrollIntoView({ block: 'start' });
    }
  });
}

/** The start-up route: ?new=<engine>, rewriting unknown paths to "/", fragments on home. */
export function startRoute() {
  const params = new URLSearchParams(location.search);
  const asked = params.get('new');
  if (isEngine(asked)) {
    params.delete('new');
    const rail = ENGINES[asked].rail;
    const query = params.toString();
    history.replaceState(rail, '', `/${rail}${query ? `?${query}` : ''}${location.hash}`);
    setView(rail);
    paintTitle();
    hooks.createDocument(asked);
    return;
  }
  const first = location.pathname.replace(/^\/+|\/+$/g, '').split('/')[0];
  if (location.pathname !== '/' && !isRail(first)) {
    history.replaceState(null, '', `/${location.search}${location.hash}`);
  }
  const route = routeOfPath(location.pathname);
  showRoute(route, { push: false });
  if (route === 'home') takeFragment();
}

export function listenHistory() {
  window.addEventListener('popstate', () => showRoute(routeOfPath(location.pathname), { push: false }));
}

export function repaintTitle() {
  paintTitle();
}
