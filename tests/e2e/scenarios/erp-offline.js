// The ERP page once the host is back (a driver of the run brought it back): what it sees.
(async () => {
  await qt.report('erp-reached', {
    bridge: typeof window.__QUORIN_DESKTOP_VERSION__,
    history: history.length,
  });
  await qt.report('done');
})();
