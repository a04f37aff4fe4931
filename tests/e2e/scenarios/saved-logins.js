// Saved logins through the bridge: a write with a messy address and a padded password on
// "/login", what "/change-password" may and may not do, the access rules from "/whatsapp", and
// a final read on "/login" that shows which write won.
(async () => {
  await qt.sleep(200);
  const store = () => window.__QUORIN_SAVED_LOGINS__;
  const ipc = () => window.__QUORIN_IPC__;
  const password = '  pa55 word\u3000 ';
  const changed = ' new secret ';
  // Each call is announced first, so a run that stalls shows where.
  const call = async (label, start) => {
    await qt.report('call', { label });
    return qt.settle(start());
  };
  const go = (step, path) => {
    qt.step(step);
    location.href = path;
  };
  if (location.pathname === '/' && qt.step() === '') return go('login', '/login');

  if (location.pathname === '/login' && qt.step() === 'login') {
    const empty = await call('empty', () => store().list());
    const unknown = await call('unknown', () => store().read('a@b.com'));
    const written = await call('written', () => store().write(' A@B.COM\u3000', password));
    const listed = await call('listed', () => store().list());
    const read = await call('read', () => store().read('a@b.com'));
    const readMessy = await call('readMessy', () => store().read('\u00a0a@B.com '));
    await qt.report('login', { empty, unknown, written, listed, read, readMessy });
    return go('change', '/change-password');
  }

  if (location.pathname === '/change-password' && qt.step() === 'change') {
    const listed = await call('listed', () => store().list());
    const written = await call('written', () => store().write('a@b.com', changed));
    const read = await call('read', () => store().read('a@b.com'));
    const removed = await call('removed', () => store().remove('a@b.com'));
    // The address is checked before the page.
    const badEmail = await call('badEmail', () => store().read('no-at-sign'));
    await qt.report('change-password', { listed, written, read, removed, badEmail });
    return go('whatsapp', '/whatsapp');
  }

  if (location.pathname === '/whatsapp' && qt.step() === 'whatsapp') {
    const bridge = typeof window.__QUORIN_SAVED_LOGINS__;
    const list = await call('list', () => ipc().invoke('saved_logins'));
    const read = await call('read', () => ipc().invoke('saved_login_read', { email: 'a@b.com' }));
    await qt.report('whatsapp', { bridge, list, read });
    return go('back', '/login');
  }

  if (location.pathname === '/login' && qt.step() === 'back') {
    const listed = await call('listed', () => store().list());
    const read = await call('read', () => store().read('a@b.com'));
    await qt.report('back', { listed, read });
    await qt.report('done');
  }
})();
