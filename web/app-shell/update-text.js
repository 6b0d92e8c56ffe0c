// The settings sheet's update line, from a status record.

/** { text, busy, ready }: the status text, whether the button is disabled, and restart mode. */
export function updateLine(status, t = (s) => s) {
  const phase = status?.phase ?? 'idle';
  let text = '';
  if (phase === 'checking') text = t('확인 중…');
  else if (phase === 'downloading') text = `${t('받는 중…')} ${Math.round(Number(status.progress) || 0)}%`;
  else if (phase === 'ready') text = `${status.version ?? ''} ${t('준비됨')}`;
  else if (phase === 'latest') text = t('최신 판입니다');
  else if (phase === 'error') text = t('확인하지 못했습니다');
  return {
    text,
    tip: status?.error ? String(status.error) : '',
    busy: phase === 'checking' || phase === 'downloading',
    ready: phase === 'ready',
  };
}

/** Whether the banner shows for a status, given the versions the user put off. */
export const bannerWanted = (status, dismissed) => status?.phase === 'ready' && !!status.version && !dismissed.has(status.version);
