// Demo: a "transcribe" button for each voice message of the open chat. It reads the voice note's
// audio through the assist channel and shows its size, standing in for a transcription service.
// In the tour the newest voice message is read by itself, so the screenshot shows a result.
addEventListener('DOMContentLoaded', () => {
  const native = window.__QUORIN_WHATSAPP_NATIVE__;
  const status = document.getElementById('pane-status');
  if (location.pathname.replace(/\/$/, '') !== '/whatsapp' || !native || !status) return;

  // Under the pane, next to its status line.
  const box = document.createElement('div');
  box.innerHTML = '<b>语音消息</b><ul id="voice-notes" style="margin:4px 0 0;padding-left:20px"><li>—</li></ul>';
  status.closest('p').after(box);
  const list = box.querySelector('#voice-notes');

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const decodedBytes = (base64) => Math.floor((base64.length * 3) / 4) - (base64.endsWith('==') ? 2 : base64.endsWith('=') ? 1 : 0);
  const items = new Map();  // message id -> {item, state, button, outcome}
  let key = '';
  let toured = false;

  // `audio` answers "loading" until the read in the WhatsApp page is done.
  async function transcribe(id) {
    const entry = items.get(id);
    entry.button.disabled = true;
    entry.outcome.textContent = '读取中…';
    try {
      for (let tries = 0; tries < 300; tries += 1) {
        const answer = await native.assist('audio', { key, id });
        if (answer.status === 'loading') {
          await sleep(100);
          continue;
        }
        entry.outcome.textContent =
          answer.status === 'ready'
            ? `已读取 ${decodedBytes(answer.audio).toLocaleString('zh-CN')} 字节的音频，可交给转写服务`
            : answer.status === 'unavailable'
              ? '读不到音频：请先在 WhatsApp 中播放这条语音'
              : `会话已变化（${answer.status}）`;
        return;
      }
      entry.outcome.textContent = '读取超时';
    } catch (error) {
      entry.outcome.textContent = String(error);
    } finally {
      entry.button.disabled = false;
    }
  }

  function render(voices) {
    const ids = new Set(voices.map((voice) => voice.id));
    for (const [id, entry] of items) if (!ids.has(id)) (entry.item.remove(), items.delete(id));
    if (voices.length === 0) list.replaceChildren(Object.assign(document.createElement('li'), { textContent: '当前会话没有语音消息' }));
    else list.querySelector('li:not([data-id])')?.remove();
    for (const voice of voices) {
      let entry = items.get(voice.id);
      if (!entry) {
        const item = document.createElement('li');
        item.dataset.id = voice.id;
        const state = document.createElement('span');
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = 'transcribe';
        button.style.margin = '0 8px';
        button.onclick = () => transcribe(voice.id);
        const outcome = document.createElement('span');
        item.append(state, button, outcome);
        list.append(item);
        entry = { item, state, button, outcome };
        items.set(voice.id, entry);
      }
      entry.state.textContent = `${voice.direction === 'inbound' ? '收到' : '发出'}的语音${voice.ready ? '' : '（播放后可读取）'}`;
    }
  }

  // Keeps the list in step with the chat; observeAudio keeps the playback watch on, so a voice
  // note that WhatsApp only loads when played becomes readable once the user plays it.
  async function refresh() {
    let snapshot;
    try {
      snapshot = await native.assist('snapshot', { observeAudio: true, language: 'zh' });
    } catch {
      return;
    }
    if (!snapshot || snapshot.status !== 'active') return;
    key = snapshot.key;
    const voices = snapshot.messages.filter((message) => message.kind === 'audio');
    render(voices);
    const newest = voices.find((voice) => voice.ready);
    if (window.__QUORIN_DEMO_TOUR__ && !toured && newest) {
      toured = true;
      transcribe(newest.id);
    }
  }

  (async () => {
    for (;;) {
      await refresh();
      await sleep(1500);
    }
  })();
});
