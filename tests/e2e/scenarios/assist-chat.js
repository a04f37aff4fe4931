// A snapshot of a stand-in chat through the real assist script in the WhatsApp view.
(async () => {
  if (location.pathname === '/' && qt.step() === '') {
    qt.step('chat');
    location.href = '/whatsapp';
    return;
  }
  if (location.pathname !== '/whatsapp' || qt.step() !== 'chat') return;
  const opened = await qt.openChat('basic');
  if (!opened.ok) {
    await qt.report('chat-failed', opened);
    return qt.report('done');
  }
  const snapshot = await qt.settle(window.__QUORIN_WHATSAPP_NATIVE__.assist('snapshot', { observeAudio: false, language: 'zh' }));
  await qt.report('chat-snapshot', { snapshot });
  await qt.report('done');
})();
