// Saving a Blob as a download: a temporary link to an object URL, revoked after a minute.

export function saveBlob(blob, name, doc = globalThis.document) {
  const url = URL.createObjectURL(blob);
  const a = doc.createElement('a');
  a.href = url;
  a.download = name;
  // A file of its own: the suite's host saves it apart from the document it came from.
  a.setAttribute('data-kova-save', 'export');
  a.style.display = 'none';
  doc.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

/** A file name without characters Windows refuses (and control characters). */
export function safeFileName(name) {
  return String(name).replace(/[<>:"/\\|?*\u0000-\u001f\u007f]/g, '_');
}
