// The WhatsApp page with the pane open goes to an address whose connection the server drops: the
// error page takes its place (a driver of the run watches what follows).
(async () => {
  if (location.pathname === '/' && qt.step() === '') {
    qt.step('pane');
    location.href = '/whatsapp';
    return;
  }
  if (location.pathname !== '/whatsapp' || qt.step() !== 'pane') return;
  const opened = await qt.openChat('basic');
  // The chat page's command stream connects once its script has run.
  const listeners = await qt.until(async () => (await qt.whatsapp({ do: 'none' })).listeners, { ms: 15000 }) ?? 0;
  await qt.report('pane-open', { ...opened, listeners });
  location.href = '/reset-connection';
})();
