(async () => {
  if (location.pathname !== '/') return;
  await qt.sleep(300);
  qt.report('start', { version: window.__QUORIN_DESKTOP_VERSION__, type: typeof window.__QUORIN_DESKTOP_VERSION__,
                       ipc: typeof window.__QUORIN_IPC__ });
  const r = await qt.settle(window.__QUORIN_IPC__.invoke('whatsapp_view', { action: 'hide' }));
  const r2 = await qt.settle(window.__QUORIN_IPC__.invoke('nope'));
  await qt.report('calls', { r, r2 });
  await qt.report('done');
})();
