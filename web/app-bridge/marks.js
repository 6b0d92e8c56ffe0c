// Timing records of what the bridge did; saveVisible also waits on them.

export function makeMarks(win) {
  const marks = [];
  function mark(what, data = {}) {
    const record = { what, t: Math.round(win.performance.now()), ...data };
    marks.push(record);
    win.console.log('[kova-app]', what, JSON.stringify(data));
    return record;
  }
  return { marks, mark };
}
