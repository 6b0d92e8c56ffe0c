// Showing the studio's one dialog element. A dialog's "close" event comes a task after it closed,
// so when another opening follows at once, that event finds the dialog open again: it belongs to
// the earlier opening, and the latest one passes it over.
let openings = 0;
export function showDialog(dialog, onClose) {
  const mine = ++openings;
  const closed = () => {
    if (dialog.open && mine === openings) return;
    dialog.removeEventListener('close', closed);
    onClose(dialog.returnValue);
  };
  dialog.returnValue = '';
  dialog.addEventListener('close', closed);
  dialog.showModal();
}
