// Builds one editor product folder from its description `product.json`: the generated bundle,
// the pre-scoped style sheet, content-tagged assets, copied files and the manifest.
import { readFile, readdir, stat } from 'node:fs/promises';
import path from 'node:path';
import { scopeCss, widthBreakpoints } from '../../kit/runtime/css.js';
import { bundleOne } from './bundles.mjs';
import { engineAssets } from './engines.mjs';
import { PRODUCT_GLOBAL, generateBundle } from './generator.mjs';
import { builtAt, taggedName } from './layers.mjs';

export const DESCRIPTION = 'product.json';
const KEYS = new Set([
  'product', 'version', 'code', 'css', 'body', 'rootAttrs', 'bodyAttrs', 'headerSelector', 'commandSelector',
  'headerParts', 'permissionParts', 'viewer', 'assets', 'files', 'copy', 'scripts', 'engines',
]);

// Font formats that style sheets of bundled libraries may name; only WOFF2 is shipped (every
// browser we serve reads it), the older formats are dropped from the rules.
const FONT_LOADERS = { '.woff2': 'file', '.woff': 'empty', '.ttf': 'empty' };
const woff2Only = {
  name: 'woff2-only',
  setup(build) {
    build.onLoad({ filter: /node_modules[\\/].*\.css$/ }, async (args) => {
      const css = await readFile(args.path, 'utf8');
      const trimmed = css.replace(/,\s*url\([^)]*\.(?:woff|ttf)\)\s*format\((["'])(?:woff|truetype)\1\)/g, '');
      return { contents: trimmed, loader: 'css' };
    });
  },
};

/**
 * Page scripts of a product (studios in frames): ES modules bundled together so that what only
 * some pages need, or only on use, is split into shared chunks. Entries deploy at their own
 * path; chunks and the files their style sheets name go under <dir of the first entry>/chunks/.
 */
async function bundleScripts(esbuild, dir, entries) {
  const sub = path.posix.dirname(entries[0]);
  const prefix = sub === '.' ? '' : `${sub}/`;
  const outdir = path.join(dir, '.out');
  const result = await esbuild.build({
    absWorkingDir: dir,
    entryPoints: entries.map((e) => inside(dir, e, 'script')),
    outbase: dir,
    outdir,
    entryNames: '[dir]/[name]',
    chunkNames: `${prefix}chunks/[name]-[hash]`,
    assetNames: `${prefix}chunks/[name]-[hash]`,
    bundle: true,
    splitting: true,
    format: 'esm',
    platform: 'browser',
    target: 'es2022',
    charset: 'utf8',
    minify: true,
    legalComments: 'eof',
    loader: FONT_LOADERS,
    plugins: [woff2Only],
    write: false,
    metafile: true,
    logLevel: 'silent',
  });
  const files = new Map();
  for (const out of result.outputFiles) {
    files.set(path.relative(outdir, out.path).split(path.sep).join('/'), Buffer.from(out.contents));
  }
  const inputs = Object.keys(result.metafile.inputs).map((p) => path.resolve(dir, p));
  return { files, inputs };
}

async function listAll(dir, rel = '') {
  const out = [];
  for (const e of await readdir(path.join(dir, rel), { withFileTypes: true })) {
    const r = rel ? `${rel}/${e.name}` : e.name;
    if (e.isDirectory()) out.push(...(await listAll(dir, r)));
    else out.push(r);
  }
  return out;
}

/** A path inside the product folder, refused when it climbs out of it. */
function inside(dir, rel, what) {
  const p = path.resolve(dir, rel);
  const back = path.relative(dir, p);
  if (back === '' || back.startsWith('..') || path.isAbsolute(back)) throw new Error(`${what}: ${rel} is not inside the product folder`);
  return p;
}

const selectorList = (v) => (Array.isArray(v) ? v.join(',') : String(v ?? ''));

export async function readDescription(dir) {
  const file = path.join(dir, DESCRIPTION);
  const desc = JSON.parse(await readFile(file, 'utf8'));
  for (const key of Object.keys(desc)) if (!KEYS.has(key)) throw new Error(`${file}: unknown key "${key}"`);
  for (const key of ['product', 'version', 'code']) {
    if (typeof desc[key] !== 'string' || desc[key] === '') throw new Error(`${file}: "${key}" must be a non-empty text`);
  }
  return desc;
}

/**
 * dir: the product folder; id: the product id it is deployed under (default: its own);
 * runtime: the runtime bundle text; built: the other built files of the tree (path → bytes),
 * for byte-for-byte copies and the engines' files; engines: the engine index (engines.mjs);
 * sourceDateEpoch: SOURCE_DATE_EPOCH or undefined.
 * Returns { id, version, viewer, files (path in the product folder → bytes), inputs (absolute
 * paths esbuild read) }.
 */
export async function buildProduct({ dir, id, runtime, built, esbuild, sourceDateEpoch, engines = {} }) {
  const desc = await readDescription(dir);
  const product = id ?? desc.product;
  if (!/^[a-z][a-z0-9-]*$/.test(product)) throw new Error(`${dir}: bad product id "${product}"`);
  const where = `product ${product}`;
  const consumed = new Set([path.join(dir, DESCRIPTION)]);
  const read = async (rel, what) => {
    const p = inside(dir, rel, `${where} ${what}`);
    consumed.add(p);
    return readFile(p);
  };
  const files = new Map();
  const put = (name, bytes) => {
    if (files.has(name)) throw new Error(`${where}: ${name} is written twice`);
    files.set(name, bytes);
  };

  const code = await bundleOne(esbuild, dir, {
    entry: inside(dir, desc.code, `${where} code`),
    format: 'iife',
    globalName: PRODUCT_GLOBAL,
  });
  for (const p of code.inputs) if (!path.relative(dir, p).startsWith('..')) consumed.add(p);

  const css = scopeCss(desc.css ? (await read(desc.css, 'css')).toString('utf8') : '', `kova-embed-${product}`);
  const cssBytes = Buffer.from(css, 'utf8');
  const cssName = taggedName(`${product}.embed.css`, cssBytes);
  put(cssName, cssBytes);

  const bodyHtml = desc.body ? (await read(desc.body, 'body')).toString('utf8') : '';
  // Pages run under a policy without inline scripts; markup that needs them would fail there.
  if (/<script\b/i.test(bodyHtml) || /\son[a-z]+\s*=/i.test(bodyHtml)) {
    throw new Error(`${where}: the body markup holds a script or an inline event handler`);
  }

  const assets = {};
  for (const [logical, rel] of Object.entries(desc.assets ?? {})) {
    const bytes = await read(rel, `asset ${logical}`);
    const name = taggedName(rel, bytes);
    put(name, bytes);
    assets[logical] = name;
  }
  const linked = engineAssets(product, desc.engines, engines);
  for (const [logical, rel] of Object.entries(linked)) {
    if (Object.hasOwn(assets, logical)) throw new Error(`${where}: asset ${logical} is both its own and an engine's`);
    assets[logical] = rel;
  }
  for (const rel of desc.files ?? []) put(rel, await read(rel, 'file'));
  const scriptInputs = [];
  if (Array.isArray(desc.scripts) && desc.scripts.length > 0) {
    const scripts = await bundleScripts(esbuild, dir, desc.scripts);
    for (const [name, bytes] of scripts.files) put(name, bytes);
    for (const p of scripts.inputs) {
      scriptInputs.push(p);
      if (!path.relative(dir, p).startsWith('..')) consumed.add(p);
    }
  }
  for (const [dest, from] of Object.entries(desc.copy ?? {})) {
    const bytes = built.get(from);
    if (!bytes) throw new Error(`${where}: copy of ${from}, which the build does not make`);
    put(dest, bytes);
  }

  const meta = {
    product,
    version: desc.version,
    css: cssName,
    scopeClass: `kova-embed-${product}`,
    headerSelector: selectorList(desc.headerSelector),
    headerParts: desc.headerParts ?? null,
    permissionParts: desc.permissionParts ?? null,
    commandSelector: selectorList(desc.commandSelector),
    breakpoints: widthBreakpoints(css),
  };
  const entry = `${product}.embed.js`;
  const bundle = Buffer.from(
    generateBundle({
      product,
      version: desc.version,
      runtime,
      productCode: code.bytes.toString('utf8'),
      meta,
      assets,
      bodyHtml,
      bodyAttrs: desc.bodyAttrs ?? {},
      rootAttrs: desc.rootAttrs ?? {},
    }),
    'utf8',
  );
  put(entry, bundle);

  const leftover = (await listAll(dir)).filter((rel) => !consumed.has(path.join(dir, rel)));
  if (leftover.length > 0) throw new Error(`${where}: files that the product does not use: ${leftover.join(', ')}`);

  let newest = 0;
  for (const p of consumed) newest = Math.max(newest, (await stat(p)).mtimeMs);
  const sizes = {};
  for (const name of [...Object.values(assets), cssName, entry]) {
    sizes[name] = (files.get(name) ?? built.get(path.posix.join('editors', product, name))).length;
  }
  const manifest = {
    product,
    variant: 'editor',
    version: desc.version,
    entry,
    css: cssName,
    assets,
    sizes,
    builtAt: builtAt(sourceDateEpoch, Math.floor(newest)),
  };
  put('manifest.json', Buffer.from(`${JSON.stringify(manifest, null, 2)}\n`, 'utf8'));
  return { id: product, version: desc.version, viewer: !!desc.viewer, files, inputs: [...code.inputs, ...scriptInputs] };
}

/** editors/index.json: each product and, where it has one, its viewer. */
export function catalogue(products) {
  const entries = [];
  for (const p of products) {
    entries.push([p.id, { version: p.version, entry: `${p.id}/${p.id}.embed.js` }]);
    if (p.viewer) entries.push([`${p.id}-viewer`, { version: p.version, entry: `${p.id}-viewer/${p.id}.viewer.js` }]);
  }
  entries.sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
  return Buffer.from(`${JSON.stringify(Object.fromEntries(entries), null, 2)}\n`, 'utf8');
}
