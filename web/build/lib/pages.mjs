// Root files name the versioned layers through tokens that the build fills in:
// %KOVA_SITE% → "/v/<site build>/", %KOVA_EDITORS% → "/v/<editors build>/editors/", and the bare
// names %KOVA_SITE_BUILD% and %KOVA_EDITORS_BUILD% (the remote-asset manifest names the latter).

/** Root files that may hold tokens. */
export const TEMPLATED = /^[^/]+\.(html|json|webmanifest)$/;

/** Pages that mount editors and so must tell the shell where the editors are. */
export const EDITOR_PAGES = ['index.html', 'writer.html', 'spread.html', 'present.html', 'pdf.html'];

export function layerPaths(names) {
  return { site: `/v/${names.site}/`, editors: `/v/${names.editors}/editors/` };
}

/** Fills the tokens of one root page; an unknown token is an error. */
export function fillPage(rel, text, names) {
  const paths = layerPaths(names);
  const values = {
    KOVA_SITE: paths.site,
    KOVA_EDITORS: paths.editors,
    KOVA_SITE_BUILD: names.site,
    KOVA_EDITORS_BUILD: names.editors,
  };
  const out = text.replace(/%([A-Z_]+)%/g, (whole, token) => {
    if (!token.startsWith('KOVA_')) return whole;
    if (!Object.hasOwn(values, token)) throw new Error(`${rel}: unknown token ${whole}`);
    return values[token];
  });
  if (EDITOR_PAGES.includes(rel)) {
    const meta = /<meta\s+name="kova-editors"\s+content="([^"]*)"\s*\/?>/i.exec(out);
    if (!meta || meta[1] !== paths.editors) {
      throw new Error(`${rel}: needs <meta name="kova-editors" content="%KOVA_EDITORS%">`);
    }
  }
  return out;
}
