// KOVA_OFFICE_ROUTE: hands a file that belongs to another product to the host, which answers
// on a message port.

export const ROUTE_TIMEOUT_MS = 120_000;
const REFUSED = '문서를 열지 못했습니다.';
const TIMED_OUT = '문서 열기 응답 시간이 초과되었습니다.';

export function makeRoute(win, emit, timeoutMs = ROUTE_TIMEOUT_MS) {
  return async function KOVA_OFFICE_ROUTE(file) {
    const bytes = await file.arrayBuffer();
    const channel = new win.MessageChannel();
    const answer = new Promise((resolve, reject) => {
      const timer = win.setTimeout(() => {
        channel.port1.close();
        reject(new Error(TIMED_OUT));
      }, timeoutMs);
      channel.port1.onmessage = (event) => {
        win.clearTimeout(timer);
        channel.port1.close();
        const reply = event.data;
        if (reply?.ok === true) {
          resolve(reply);
          return;
        }
        const why = reply?.error?.message ?? reply?.error;
        reject(new Error(why ? String(why) : REFUSED));
      };
    });
    emit('hostmessage', { type: 'kova-writer-route-file', name: file.name, bytes, port: channel.port2 });
    return answer;
  };
}
