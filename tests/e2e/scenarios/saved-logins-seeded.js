// Saved logins over an index left in HOME by the test: every command once, on "/login".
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
  steps.listed = await qt.settle(store.list());
  steps.read = await qt.settle(store.read('Z@y.example'));
  steps.written = await qt.settle(store.write('Z@y.example', 'seeded pw'));
  steps.afterWrite = await qt.settle(store.list());
  steps.removed = await qt.settle(store.remove('Z@y.example'));
  steps.afterRemove = await qt.settle(store.list());
  await qt.report('seeded', steps);
  await qt.report('done');
})();
