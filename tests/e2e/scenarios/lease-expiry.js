// A 30 s lease that is renewed once at 20 s: the first lease's expiry leaves the renewed one
// (and its view) alone, and the renewed one runs out on its own and closes the view. Timings
// keep seconds of margin.
(async () => {
  await qt.sleep(200);
  const native = window.__QUORIN_WHATSAPP_NATIVE__;
  const shortest = '0'.repeat(56) + '0000c101';  // leaseMs 30000, profile "a" x 32
  const show = () => qt.settle(native.layout({ action: 'show', x: 40, y: 60, width: 640, height: 420 }));
  const until = (at) => qt.sleep(Math.max(0, at - Date.now()));
  if (location.pathname === '/' && qt.step() === '') {
    qt.step('bind');
    location.href = '/whatsapp';
    return;
  }
  if (location.pathname !== '/whatsapp' || qt.step() !== 'bind') return;

  const started = Date.now();
  const first = await qt.settle(native.bind(shortest));
  const shown = await show();
  await until(started + 20_000);
  const renewing = Date.now();
  const renewed = await qt.settle(native.bind(shortest));
  const renewedAt = Date.now();
  // Past the first lease's end; the renewed one lasts until at least renewing + 30 s.
  await until(started + 36_000);
  const kept = await show();
  // Past the renewed lease's end, which is at most renewedAt + 30 s.
  await until(renewedAt + 34_000);
  const expired = await show();
  // The expiry task dropped the lease and closed the view: a new bind makes a new view.
  const rebound = await qt.settle(native.bind(shortest));
  const reshown = await show();
  await qt.report('expiry', {
    first, shown, renewed, kept, expired, rebound, reshown,
    renewSeconds: (renewedAt - renewing) / 1000, renewedAfter: (renewing - started) / 1000,
  });
  await qt.report('done');
})();
