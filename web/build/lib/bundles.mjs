// The script bundles of the served tree and how esbuild makes them.
import path from 'node:path';

/**
 * Every script of the shell and the kit reaches the served tree through one of these bundles.
 * `entry` is relative to the source root, `out` to the served layout before layers are named
 * (app/ and kit/ belong to the site layer).
 * format "esm": modules (the shell, the loader); "iife": kit scripts that publish a window global.
 * `external` (optional): imports left for the browser, e.g. the shell's import of ../kit/embed.js,
 * which is served as a file of its own.
 */
export const BUNDLES = [
  { entry: 'app/app.js', out: 'app/app.js', format: 'esm', external: ['../kit/embed.js'] },
  { entry: 'app/lang-boot-entry.js', out: 'app/lang-boot.js', format: 'iife' },
  { entry: 'app/device.js', out: 'app/device.js', format: 'iife' },
  { entry: 'app/page.js', out: 'app/page.js', format: 'esm' },
  { entry: 'app/download.js', out: 'app/download.js', format: 'esm' },
  { entry: 'kit/embed.js', out: 'kit/embed.js', format: 'esm' },
  { entry: 'kit/i18n/index.js', out: 'kit/i18n.bundle.js', format: 'iife' },
  { entry: 'kit/kova-theme.js', out: 'kit/kova-theme.js', format: 'iife' },
  { entry: 'kit/kova-brand.js', out: 'kit/kova-brand.js', format: 'iife' },
  { entry: 'kit/kova-icons.js', out: 'kit/kova-icons.js', format: 'iife' },
  { entry: 'kit/kova-ribbon-fit.js', out: 'kit/kova-ribbon-fit.js', format: 'iife' },
  { entry: 'kit/kova-title-center.js', out: 'kit/kova-title-center.js', format: 'iife' },
  { entry: 'kit/interaction/index.js', out: 'kit/interaction.js', format: 'iife' },
  { entry: 'kit/shortcuts/index.js', out: 'kit/shortcuts.js', format: 'iife' },
  { entry: 'kit/fonts/local-fonts.js', out: 'kit/local-fonts.js', format: 'iife' },
  { entry: 'kit/fonts/font-embedding.js', out: 'kit/font-embedding.js', format: 'iife' },
  { entry: 'kit/formats/index.js', out: 'kit/office-formats.js', format: 'iife' },
  { entry: 'kit/formats/paper-sizes.js', out: 'kit/paper-sizes.js', format: 'iife' },
  { entry: 'kit/markdown/index.js', out: 'kit/markdown.js', format: 'iife' },
  { entry: 'kit/page-images/index.js', out: 'kit/page-images.js', format: 'iife' },
  { entry: 'kit/document-loading.js', out: 'kit/document-loading.js', format: 'iife' },
  { entry: 'kit/legacy-client.js', out: 'kit/legacy-client.js', format: 'iife' },
  { entry: 'app-bridge/index.js', out: 'app-bridge.js', format: 'iife' },
  { entry: 'app-shell/index.js', out: 'app-shell.js', format: 'iife' },
  { entry: 'app-shell/index.css', out: 'app-shell.css' },
];

/** The shared runtime that opens every product bundle, as an IIFE publishing `__rt`. */
export const RUNTIME_ENTRY = 'kit/runtime/index.js';

export async function loadEsbuild() {
  try {
    return await import('esbuild');
  } catch (err) {
    if (err.code === 'ERR_MODULE_NOT_FOUND') {
      throw new Error('esbuild is not installed: run scripts/install-deps.sh (npm ci in web/)');
    }
    throw err;
  }
}

/**
 * Bundles one entry (absolute, or relative to workDir). Returns the output bytes and the
 * absolute paths of the files esbuild read.
 */
export async function bundleOne(esbuild, workDir, { entry, format, globalName, external }) {
  const result = await esbuild.build({
    external,
    absWorkingDir: workDir,
    entryPoints: [entry],
    bundle: true,
    format,
    globalName,
    platform: 'browser',
    target: 'es2022',
    charset: 'utf8',
    write: false,
    metafile: true,
    outfile: path.join(workDir, '.out', 'bundle.js'),
    logLevel: 'silent',
  });
  for (const warning of result.warnings) {
    const where = warning.location ? `${warning.location.file}:${warning.location.line}: ` : '';
    console.warn(`warning: ${where}${warning.text}`);
  }
  if (result.outputFiles.length !== 1) {
    throw new Error(`${entry}: expected one output file, got ${result.outputFiles.length}`);
  }
  const inputs = Object.keys(result.metafile.inputs).map((p) => path.resolve(workDir, p));
  return { bytes: Buffer.from(result.outputFiles[0].contents), inputs };
}

/**
 * Builds the bundles from the source root. Returns the output files (path → bytes) and the
 * source files esbuild read, relative to the root.
 */
export async function buildBundles(srcRoot, bundles = BUNDLES, esbuild) {
  esbuild ??= await loadEsbuild();
  const outputs = new Map();
  const inputs = new Set();
  for (const bundle of bundles) {
    const { bytes, inputs: read } = await bundleOne(esbuild, srcRoot, bundle);
    if (outputs.has(bundle.out)) throw new Error(`${bundle.out}: written by two bundles`);
    outputs.set(bundle.out, bytes);
    for (const p of read) inputs.add(path.relative(srcRoot, p).split(path.sep).join('/'));
  }
  return { outputs, inputs };
}
