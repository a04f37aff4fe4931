// Start-up benchmark: once the start page's load event has ended, report that moment in wall-clock
// milliseconds. The page then stays as it is until the runner has read the memory figures.
(() => {
  if (location.pathname !== '/') return;
  addEventListener('load', () =>
    setTimeout(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      qt.report('startup-loaded', { navigationAt: performance.timeOrigin, loadedAt: performance.timeOrigin + nav.loadEventEnd,
                                    responseAt: performance.timeOrigin + nav.responseEnd,
                                    bridge: typeof window.__QUORIN_DESKTOP_VERSION__ });
    }, 0));
})();
