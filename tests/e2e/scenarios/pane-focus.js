// Typing after a click from an ERP field into the WhatsApp composer, with real X input, while the
// ERP page's live draft translation is under way, and while the user stays in the field.
(async () => {
  if (location.pathname === '/' && qt.step() === '') {
    qt.step('focus');
    location.href = '/whatsapp';
    return;
  }
  if (location.pathname !== '/whatsapp' || qt.step() !== 'focus') return;
  if (document.readyState === 'loading') await new Promise((r) => addEventListener('DOMContentLoaded', r));
  const native = window.__QUORIN_WHATSAPP_NATIVE__;
  const assist = (action, data = {}) => qt.settle(native.assist(action, data));
  const { x11 } = qt;
  const rect = { x: 0, y: 48, width: 1000, height: 640 };
  const field = document.createElement('input');
  field.style.cssText = 'position: fixed; left: 1050px; top: 300px; width: 200px; height: 30px';
  document.body.append(field);
  const opened = await qt.openChat('notes', rect);
  if (!opened.ok) {
    await qt.report('focus-failed', opened);
    return qt.report('done');
  }
  const snapshot = await assist('snapshot', { observeAudio: false, language: 'zh' });
  const offset = await qt.screenOffset([1200, 500]);
  if (!snapshot.ok || !offset) {
    await qt.report('focus-failed', { snapshot, offset });
    return qt.report('done');
  }
  const { key } = snapshot.value;
  const screen = (x, y) => [x + offset[0], y + offset[1]];
  const composer = screen(rect.x + 650, rect.y + 609);
  const probe = async (label) => {
    for (let i = 0; i < 50; ++i) {
      if ((await qt.whatsapp({ do: 'probe', name: 'composer', label })).listeners > 0) break;
      await qt.sleep(200);
    }
    for (let i = 0; i < 100; ++i) {
      for (const line of (await (await fetch('/__reports')).text()).split('\n')) {
        if (line.includes('"whatsapp-probe"') && line.includes(`"label":"${label}"`)) return JSON.parse(line).value;
      }
      await qt.sleep(100);
    }
    return null;
  };
  const composerText = async (label) => ((await probe(label)) || {}).innerText;
  // The user clicks from the ERP field into the composer while the call is under way (the
  // WhatsApp page is busy for a moment first), and types once the call has answered.
  field.value = '';
  await x11({ click: screen(1100, 315), type: 'erp' });
  await qt.whatsapp({ do: 'spin', ms: 700 });
  const call = assist('translate-draft', { key, id: 'typing-f0', text: 'Draft one' });
  await qt.sleep(100);
  await x11({ click: composer });
  const moved = { result: await call };
  // The click has reached the composer (the page's own focus; the window's may still move).
  let focusProbes = 0;
  await qt.until(async () => (await probe(`focus-${focusProbes++}`))?.focused, { ms: 10000 });
  await x11({ type: 'abc' });
  for (let i = 0; i < 30 && !(moved.composer = await composerText(`moved-${i}`))?.endsWith('c'); ++i) await qt.sleep(100);
  moved.erp = field.value;

  // The user stays in the ERP field: the draft is written into the emptied composer and the
  // typing goes on in the field.
  await x11({ click: composer, keys: 'ctrl+a BackSpace' });
  field.value = '';
  await x11({ click: screen(1100, 315), type: 'erp' });
  const stayed = { result: await assist('translate-draft', { key, id: 'typing-f1', text: 'Draft two' }) };
  await x11({ type: 'xyz' });
  for (let i = 0; i < 30 && !field.value.endsWith('z'); ++i) await qt.sleep(100);
  stayed.erp = field.value;
  stayed.composer = await composerText('stayed');
  await qt.report('focus-results', { moved, stayed });
  await qt.report('done');
})();
