// Drawing a serialised SVG into a PNG in the document's own window, so that its fonts apply.

export async function drawPng(svgText, width, height, doc) {
  const win = doc.defaultView;
  const img = new win.Image();
  img.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svgText)}`;
  try {
    await img.decode();
  } catch {
    throw new Error('SVG 렌더링에 실패했습니다.');
  }
  const canvas = doc.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  try {
    const g = canvas.getContext('2d');
    g.fillStyle = '#fff';
    g.fillRect(0, 0, width, height);
    g.drawImage(img, 0, 0, width, height);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    if (!blob) throw new Error('no blob');
    return blob;
  } catch {
    throw new Error('PNG 생성 실패');
  } finally {
    // Large canvases hold their memory until they shrink.
    canvas.width = 1;
    canvas.height = 1;
  }
}
