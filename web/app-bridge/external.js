// Outside addresses in the system's handler, and files shown in the file manager.
import { errorText } from './host.js';
import { localPath } from './names.js';

export function makeExternal({ host, mark, toast, t, origins }) {
  function openExternal(url) {
    mark('open:external', { url });
    host.plugin('open_url', { url }).catch((err) => toast(t('열지 못했습니다: ') + errorText(err, t), true));
  }

  async function reveal(uri = origins.current()?.uri) {
    if (!localPath(uri)) return false;
    try {
      await host.plugin('reveal', { uri });
      mark('reveal');
      return true;
    } catch (err) {
      mark('reveal:error', { message: errorText(err) });
      toast(t('파일 위치를 열지 못했습니다: ') + errorText(err, t), true);
      return false;
    }
  }

  return { openExternal, reveal };
}
