// Translation notes, draft translation and fill through the real assist script in the WhatsApp
// view: snapshot, annotate (and a repeat), the original line removed, translate-draft on an empty
// composer, a draft typed with real keystrokes answered "draft-exists" and replaced after
// approval, fill; then the emoji-title chat.
(async () => {
  if (location.pathname === '/' && qt.step() === '') {
    qt.step('translation');
    location.href = '/whatsapp';
    return;
  }
  if (location.pathname !== '/whatsapp' || qt.step() !== 'translation') return;
  const native = window.__QUORIN_WHATSAPP_NATIVE__;
  const assist = (action, data = {}) => qt.settle(native.assist(action, data));
  const { x11 } = qt;
  // A probe of the chat page, once the page listens; done when its report has arrived, so the
  // next step sees the page after it.
  const reported = async (label) => {
    const text = await (await fetch('/__reports')).text();
    for (const line of text.split('\n')) {
      if (!line.includes('"whatsapp-probe"')) continue;
      const report = JSON.parse(line);
      if (report.label === label) return report;
    }
    return null;
  };
  const probe = async (name, label) => {
    for (let i = 0; i < 50; ++i) {
      if ((await qt.whatsapp({ do: 'probe', name, label })).listeners > 0) break;
      await qt.sleep(200);
    }
    for (let i = 0; i < 100; ++i) {
      const report = await reported(label);
      if (report) return report.value;
      await qt.sleep(100);
    }
    return null;
  };
  // Real keystrokes reach the page a little later: wait until the composer shows `wanted`.
  let waits = 0;
  // The composer has the keyboard focus (after a real click into it).
  const composerFocused = () => qt.until(async () => (await probe('composer', `focus-${waits++}`))?.focused, { ms: 10000 });
  const composerShows = async (wanted) => {
    for (let i = 0; i < 40; ++i) {
      const value = await probe('composer', `wait-${waits++}`);
      if (value && wanted(value.innerText.replace(/\n+$/, ''))) return true;
      await qt.sleep(250);
    }
    return false;
  };
  const step = async (name, data) => {
    await qt.report('translation-step', { step: name, ...data });
    return data;
  };

  const rect = { x: 0, y: 48, width: 1000, height: 640 };
  const opened = await qt.openChat('notes', rect);
  if (!opened.ok) {
    await qt.report('translation-failed', opened);
    return qt.report('done');
  }
  await qt.sleep(500);

  // Snapshot and the page's translations (a stand-in dictionary).
  const dictionary = {
    'Hello, could you send the latest price list?': '你好，能发一下最新的价目表吗？',
    'Sure, attached is our quotation for 500 units.': '好的，附件是我们500件的报价。',
    'What is the delivery time?': '交货期是多久？',
  };
  const first = await assist('snapshot', { observeAudio: true, language: 'zh' });
  await step('snapshot', { result: first });
  if (!first.ok) return qt.report('done');
  const { key } = first.value;
  const items = first.value.messages.map((entry, index) =>
    entry.kind === 'audio'
      ? { id: entry.id, part: 'body', text: entry.direction === 'inbound' ? '你好，这是语音留言。' : '收到，谢谢。',
          original: entry.direction === 'inbound' ? 'Hello, this is a voice message.' : undefined, stamp: `s${index}` }
      : { id: entry.id, part: entry.part, text: dictionary[entry.body] || `【${entry.body}】`, source: entry.source, stamp: `s${index}` });
  await step('annotate', { result: await assist('annotate', { key, items, language: 'zh' }) });
  await probe('notes', 'annotated');
  await probe('sheets', 'sheets-annotated');
  await probe('mutations', 'before-repeat');
  await step('repeat', { result: await assist('annotate', { key, items, language: 'zh' }) });
  await qt.sleep(300);
  await probe('mutations', 'after-repeat');
  await step('snapshot-annotated', { result: await assist('snapshot', { observeAudio: true, language: 'zh' }) });

  // Screen coordinates of the page: a click on the page outside the pane tells the offset.
  const measured = await qt.screenOffset([1200, 300]);
  const offset = measured ?? [0, 0];
  const screen = ([x, y]) => [x + offset[0], y + offset[1]];
  await step('calibrated', { offset, calibrated: Boolean(measured) });
  await x11({ screenshot: 'notes.png' });

  // The same voice item without its original.
  const withoutOriginal = items.map((item) => ({ ...item, original: undefined }));
  await step('annotate-without-original', { result: await assist('annotate', { key, items: withoutOriginal, language: 'zh' }) });
  await probe('notes', 'without-original');

  // translate-draft on the empty composer, and the same call again.
  await step('draft-empty', { result: await assist('translate-draft', { key, id: 'typing-t1', text: 'Hello, the price is 5 USD.' }) });
  await probe('composer', 'draft-empty');
  await step('draft-again', { result: await assist('translate-draft', { key, id: 'typing-t1', text: 'Hello, the price is 5 USD.' }) });
  await step('draft-clear', { result: await assist('translate-draft', { key, id: 'update-t1', text: '' }) });
  await probe('composer', 'draft-clear');

  // The user types a draft of their own (real keystrokes into the composer).
  await qt.sleep(3200); // past the owned clear's 3 s
  await probe('composer', 'before-typing');
  await x11({ click: screen([rect.x + 650, rect.y + 609]) });
  await composerFocused();
  await x11({ type: 'my own words' });
  await composerShows((text) => text === 'my own words');
  await probe('composer', 'user-typed');
  const offer = await step('draft-user', { result: await assist('translate-draft', { key, id: 'update-t2', text: 'Translated reply' }) });
  const replacementId = offer.result.ok ? offer.result.value.replacementId : '';
  await step('draft-approved', { result: await assist('translate-draft', { key, id: `update-t2~${replacementId}`, text: 'Translated reply' }) });
  await probe('composer', 'draft-approved');
  // A user edit revokes ownership.
  await x11({ click: screen([rect.x + 650, rect.y + 609]) });
  await composerFocused();
  await x11({ keys: 'End exclam' });
  await composerShows((text) => text.endsWith('!'));
  await step('draft-after-edit', { result: await assist('translate-draft', { key, id: 'update-t2', text: 'Translated again' }) });

  // fill: refused over a draft, written into an empty composer.
  await step('fill-over-draft', { result: await assist('fill', { key, text: 'Dear customer,' }) });
  await x11({ click: screen([rect.x + 650, rect.y + 609]) });
  await x11({ keys: 'ctrl+a BackSpace' });
  await composerShows((text) => text === '');
  await step('fill', { result: await assist('fill', { key, text: 'Dear customer,' }) });
  await probe('composer', 'fill');

  await probe('engine', 'facts');

  // The emoji-title group chat.
  const loaded = qt.nextLoad();
  await qt.whatsapp({ do: 'navigate', path: '/chat/party' });
  await step('party-loaded', { loaded: await loaded });
  await qt.settle(native.layout({ action: 'show', ...rect }));
  await step('party-snapshot', { result: await assist('snapshot', { observeAudio: false, language: 'zh' }) });
  await qt.report('done');
})();
