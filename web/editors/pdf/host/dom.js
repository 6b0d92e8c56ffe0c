// The one element maker of the PDF editor's page side.

/** A new element with a class, attributes and, when given, its text. */
export function el(doc, tag, cls, attrs = {}, text) {
  const node = doc.createElement(tag);
  if (cls) node.className = cls;
  for (const [k, v] of Object.entries(attrs)) node.setAttribute(k, v);
  if (text !== undefined) node.textContent = text;
  return node;
}
