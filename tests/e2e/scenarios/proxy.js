// On a network where only the desktop's proxy goes out: the page loads and the bind succeeds.
(async () => {
  if (location.pathname === '/' && qt.step() === '') {
    qt.step('bind');
    location.href = '/whatsapp';
    return;
  }
  if (location.pathname !== '/whatsapp' || qt.step() !== 'bind') return;
  const bound = await qt.settle(window.__QUORIN_WHATSAPP_NATIVE__.bind('0123456789abcdef'.repeat(4)));
  await qt.report('proxied-bind', { bound });
  await qt.report('done');
})();
