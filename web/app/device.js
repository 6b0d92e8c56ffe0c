// The visitor's platform, written to the root before the first paint as data-device.
(function () {
  function detect(ua, platform, touchPoints) {
    if (/Android/i.test(ua)) return 'android';
    if (/iPhone|iPad|iPod/i.test(ua) || (/Mac/i.test(platform) && touchPoints > 1)) return 'ios';
    if (/Mac/i.test(platform) || /Macintosh/i.test(ua)) return 'mac';
    if (/Win/i.test(platform) || /Windows/i.test(ua)) return 'win';
    return null;
  }
  var nav = typeof navigator === 'object' ? navigator : {};
  var platform = (nav.userAgentData && nav.userAgentData.platform) || nav.platform || '';
  var found = detect(nav.userAgent || '', platform, nav.maxTouchPoints || 0);
  if (found && typeof document === 'object') document.documentElement.setAttribute('data-device', found);
})();
