// The script bundles of the served tree and how esbuild makes them.
import path from 'node:path';

/**
 * Every script reaches the served tree through one of these bundles. `entry` and `out` are
 * relative to the source root and to the output root.
 * format "esm": the shell's modules; "iife": kit scripts that publish a window global.
 */
export const BUNDLES = [
  { entry: 'app/app.js', out: 'app/app.js', format: 'esm' },
];

async function loadEsbuild() {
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
 * Builds the bundles from the source root. Returns the output files (relative path → bytes)
 * and the source files esbuild read, relative to the root.
 */
export async function buildBundles(srcRoot, bundles = BUNDLES) {
  const esbuild = await loadEsbuild();
  const outputs = new Map();
  const inputs = new Set();
  for (const bundle of bundles) {
    const result = await esbuild.build({
      absWorkingDir: srcRoot,
      entryPoints: [bundle.entry],
      bundle: true,
      format: bundle.format,
      platform: 'browser',
      target: 'es2022',
      charset: 'utf8',
      write: false,
      metafile: true,
      outfile: path.join(srcRoot, '.out', bundle.out),
      logLevel: 'silent',
    });
    for (const warning of result.warnings) {
      const where = warning.location ? `${warning.location.file}:${warning.location.line}: ` : '';
      console.warn(`warning: ${where}${warning.text}`);
    }
    if (result.outputFiles.length !== 1) {
      throw new Error(`${bundle.entry}: expected one output file, got ${result.outputFiles.length}`);
    }
    if (outputs.has(bundle.out)) throw new Error(`${bundle.out}: written by two bundles`);
    outputs.set(bundle.out, Buffer.from(result.outputFiles[0].contents));
    for (const input of Object.keys(result.metafile.inputs)) inputs.add(input);
  }
  return { outputs, inputs };
}
