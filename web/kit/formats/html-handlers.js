// Event-handler attributes renamed before HTML is parsed. Parsing is inert and nothing would run
// anyway, but the browser checks every handler attribute against the content-security policy as
// it parses and reports each one as a violation; renamed, they are plain attributes.

const NAME_END = /[\s/>=]/;

export function disarmHandlers(source) {
  let out = '';
  let i = 0;
  const n = source.length;
  while (i < n) {
    const lt = source.indexOf('<', i);
    if (lt < 0 || lt + 1 >= n) break;
    if (source.startsWith('<!--', lt)) {
      const end = source.indexOf('-->', lt + 4);
      const stop = end < 0 ? n : end + 3;
      out += source.slice(i, stop);
      i = stop;
      continue;
    }
    if (!/[A-Za-z]/.test(source[lt + 1])) {
      out += source.slice(i, lt + 1);
      i = lt + 1;
      continue;
    }
    out += source.slice(i, lt + 1);
    let j = lt + 1;
    while (j < n && !NAME_END.test(source[j])) j++; // tag name
    out += source.slice(lt + 1, j);
    // Attributes up to the end of the tag, quotes respected.
    while (j < n && source[j] !== '>') {
      if (/[\s/]/.test(source[j])) {
        out += source[j++];
        continue;
      }
      let k = j;
      while (k < n && !NAME_END.test(source[k])) k++;
      if (k === j) k++; // a stray "=": keep it as it is
      const name = source.slice(j, k);
      out += /^on/i.test(name) ? `data-kova-${name}` : name;
      j = k;
      while (j < n && /\s/.test(source[j])) out += source[j++];
      if (source[j] !== '=') continue;
      out += source[j++];
      while (j < n && /\s/.test(source[j])) out += source[j++];
      const q = source[j];
      if (q === '"' || q === "'") {
        const end = source.indexOf(q, j + 1);
        const stop = end < 0 ? n : end + 1;
        out += source.slice(j, stop);
        j = stop;
      } else {
        while (j < n && !/[\s>]/.test(source[j])) out += source[j++];
      }
    }
    i = j;
  }
  return out + source.slice(i);
}
