// After a restart: what a stand-in chat reads from Notification.permission before it asks anything.
(async () => {
  if (location.pathname === '/' && qt.step() === '') {
    qt.step('kept');
    location.href = '/whatsapp';
    return;
  }
  if (location.pathname !== '/whatsapp' || qt.step() !== 'kept') return;
  const opened = await qt.openChat('permissions');
  if (!opened.ok) {
    await qt.report('permissions-failed', opened);
    return qt.report('done');
  }
  const snapshot = await qt.settle(window.__QUORIN_WHATSAPP_NATIVE__.assist('snapshot', { observeAudio: false, language: 'zh' }));
  const atLoad = snapshot.ok ? snapshot.value.messages.map((m) => m.body).filter((b) => b.startsWith('permission at load:')) : [];
  await qt.report('permission-kept', { atLoad });
  await qt.report('done');
})();
