// Removal on "/login": two addresses written out of order, one removed, then the other; the
// index ends as "[]".
(async () => {
  await qt.sleep(200);
  if (location.pathname === '/' && qt.step() === '') {
    qt.step('login');
    location.href = '/login';
    return;
  }
  if (location.pathname !== '/login' || qt.step() !== 'login') return;
  const store = window.__QUORIN_SAVED_LOGINS__;
  const steps = {};
  steps.writeZ = await qt.settle(store.write('z@y.example', 'zz'));
  steps.writeA = await qt.settle(store.write('a@b.com', 'aa'));
  steps.sorted = await qt.settle(store.list());
  steps.removeA = await qt.settle(store.remove(' A@B.com'));
  steps.afterA = await qt.settle(store.list());
  steps.readA = await qt.settle(store.read('a@b.com'));
  steps.removeAgain = await qt.settle(store.remove('a@b.com'));
  steps.removeZ = await qt.settle(store.remove('z@y.example'));
  steps.empty = await qt.settle(store.list());
  steps.readZ = await qt.settle(store.read('z@y.example'));
  await qt.report('removed', steps);
  await qt.report('done');
})();
