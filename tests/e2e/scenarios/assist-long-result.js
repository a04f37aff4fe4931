// Long assist results through the real binary: 1 MiB results, first in a document that has taken
// the name of the shell's store for long texts, then after a reload in one that has not.
(async () => {
  if (location.pathname === '/' && qt.step() === '') {
    qt.step('long');
    location.href = '/whatsapp';
    return;
  }
  if (location.pathname !== '/whatsapp' || qt.step() !== 'long') return;
  const native = window.__QUORIN_WHATSAPP_NATIVE__;
  const fail = async (what, detail) => {
    await qt.report('long-failed', { what, detail });
    await qt.report('done');
  };
  const opened = await qt.openChat('cut-emoji');
  if (!opened.ok) return fail('open', opened);

  // A page gets commands once its own script has run: sent until a page listens.
  const send = async (command) => {
    for (let tries = 0; tries < 50; ++tries) {
      if (((await qt.whatsapp(command).catch(() => ({}))).listeners || 0) > 0) return true;
      await qt.sleep(200);
    }
    return false;
  };
  const size = 1024 * 1024;
  // Commands reach the page in order: once the status has the asked length, the earlier ones ran.
  const sized = async () => {
    if (!(await send({ do: 'result', size }))) return { ok: false, error: 'no page listens' };
    for (let i = 0; i < 50; ++i) {
      const answer = await qt.settle(native.assist('logout-status', {}));
      if (!answer.ok) return answer;
      if (answer.value.status.length === size - 13) return { ok: true, text: JSON.stringify(answer.value) };
      await qt.sleep(200);
    }
    return { ok: false, error: 'the status never changed' };
  };
  if (!(await send({ do: 'hold', name: '__quorinLongTexts' }))) return fail('hold', null);
  const taken = await sized();
  const loaded = qt.nextLoad();
  await qt.whatsapp({ do: 'navigate', path: '/chat/cut-emoji' });
  if (!(await loaded)) return fail('reload', null);
  const free = await sized();
  await qt.report('long-results', {
    taken: taken.ok ? { ok: true, length: taken.text.length } : taken,
    free: free.ok ? { ok: true, length: free.text.length } : free,
    same: taken.ok && free.ok && taken.text === free.text,
  });
  await qt.report('done');
})();
