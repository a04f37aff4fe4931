// The bind lease through the shell: a refused bind stores nothing, a bind lets the pane show,
// leaving "/whatsapp" drops the lease, and a new bind brings the pane back. A bind from another
// ERP page passes the access rules and is refused by the command itself.
(async () => {
  await qt.sleep(200);
  const native = window.__QUORIN_WHATSAPP_NATIVE__;
  const ticket = '0123456789abcdef'.repeat(4);
  const redirect = '0'.repeat(56) + '00000302';
  const show = () => qt.settle(native.layout({ action: 'show', x: 40, y: 60, width: 640, height: 420 }));
  const go = (step, path) => {
    qt.step(step);
    location.href = path;
  };
  if (location.pathname === '/' && qt.step() === '') return go('first', '/whatsapp');

  if (location.pathname === '/whatsapp' && qt.step() === 'first') {
    const redirected = await qt.settle(native.bind(redirect));
    const unbound = await show();
    const bound = await qt.settle(native.bind(ticket));
    const shown = await show();
    await qt.report('first', { redirected, unbound, bound, shown });
    return go('login', '/login');
  }

  if (location.pathname === '/login' && qt.step() === 'login') {
    await qt.report('login', { bound: await qt.settle(native.bind(ticket)) });
    await qt.sleep(300);
    return go('back', '/whatsapp');
  }

  if (location.pathname === '/whatsapp' && qt.step() === 'back') {
    const released = await show();
    const bound = await qt.settle(native.bind(ticket));
    const shown = await show();
    await qt.report('back', { released, bound, shown });
    await qt.report('done');
  }
})();
