// A snapshot whose chat label would be cut inside an emoji and whose message text ends in a lone
// surrogate, through the real assist script.
(async () => {
  if (location.pathname === '/' && qt.step() === '') {
    qt.step('chat');
    location.href = '/whatsapp';
    return;
  }
  if (location.pathname !== '/whatsapp' || qt.step() !== 'chat') return;
  const opened = await qt.openChat('cut-emoji');
  if (!opened.ok) {
    await qt.report('chat-failed', opened);
    return qt.report('done');
  }
  const snapshot = await qt.settle(window.__QUORIN_WHATSAPP_NATIVE__.assist('snapshot', { observeAudio: false, language: 'zh' }));
  // The key as code units, so nothing on the way to the report can mend the lone surrogate.
  const codes = (text) => Array.from(text, (c) => c.charCodeAt(0));
  const units = snapshot.ok ? codes(snapshot.value.key).slice(-3) : null;
  const bodyUnits = snapshot.ok ? codes(snapshot.value.messages[0].body) : null;
  await qt.report('chat-snapshot', { snapshot, units, bodyUnits, keyLength: snapshot.ok ? snapshot.value.key.length : null });
  await qt.report('done');
})();
