// Demo: a "send a voice note" button under the pane. It stages a short generated MP3 (a tone, from
// the server's /__tone.mp3) as a WhatsApp voice note in the open chat, and shows the run until
// WhatsApp holds the note in its review. The user listens and sends it in WhatsApp; the page then
// sees it acknowledged in a snapshot.
addEventListener('DOMContentLoaded', () => {
  const native = window.__QUORIN_WHATSAPP_NATIVE__;
  const status = document.getElementById('pane-status');
  if (location.pathname.replace(/\/$/, '') !== '/whatsapp' || !native || !status) return;

  const box = document.createElement('p');
  box.innerHTML = '<button id="voice-note" type="button">发送语音消息</button> <span id="voice-note-status"></span>';
  status.closest('p').after(box);
  const button = box.querySelector('#voice-note');
  const line = box.querySelector('#voice-note-status');

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const base64 = (bytes) => {
    let binary = '';
    for (let at = 0; at < bytes.length; at += 0x8000) binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
    return btoa(binary);
  };
  const phases = {
    decode: '解码音频',
    gesture: '请点击 WhatsApp 输入框上方的按钮',
    starting: '准备录音',
    waiting: '按下录音键',
    recorder: 'WhatsApp 已接收音频',
    recording: '录音中',
    review: '暂停录音',
  };
  const outcomes = {
    'voice-preview': '语音已放入 WhatsApp，请试听后在 WhatsApp 中发送',
    'check-recording': '请在 WhatsApp 中检查录音',
    cancelled: '已取消',
    'chat-changed': '聊天已切换',
    busy: '上一条语音还在进行',
    'draft-exists': 'WhatsApp 输入框里有文字，请先清空',
    'mic-missing': '找不到 WhatsApp 的录音键',
    'media-unavailable': '无法使用音频',
    'pause-missing': 'WhatsApp 没有显示暂停键',
    'recorder-unavailable': 'WhatsApp 没有开始录音',
    'decode-failed': '音频无法解码',
    'too-long': '语音超过 180 秒',
    'audio-blocked': '音频未能启动',
    'no-chat': '没有打开的聊天',
  };
  const describe = ({ status: state, phase, seconds }) =>
    state === 'pending'
      ? `${phases[phase] || phase}${phase === 'recording' ? `，还剩 ${seconds} 秒` : '…'}`
      : outcomes[state] || state;

  button.onclick = async () => {
    button.disabled = true;
    try {
      const chat = await native.assist('snapshot', { observeAudio: false, language: 'zh' });
      if (chat.status !== 'active') return void (line.textContent = describe(chat));
      const { key } = chat;
      const mp3 = new Uint8Array(await (await fetch('/__tone.mp3?seconds=4&hz=523')).arrayBuffer());
      const id = `demo-${Date.now()}`;
      let state = await native.assist('prepare-voice-note', {
        key, id, file: { name: 'demo-tone.mp3', type: 'audio/mpeg', data: base64(mp3) },
      });
      line.textContent = describe(state);
      while (state.status === 'pending') {
        await sleep(250);
        state = await native.assist('voice-attachment-status', { key, id });
        line.textContent = describe(state);
      }
      button.disabled = false;
      if (state.status !== 'voice-preview') return;
      // Sent from WhatsApp's review and acknowledged: the snapshot says so.
      for (let waited = 0; waited < 15 * 60 * 1000; waited += 2000) {
        await sleep(2000);
        const later = await native.assist('snapshot', { observeAudio: false, language: 'zh' });
        if (later.status !== 'active' || later.key !== key) return;
        if (later.voiceSentId === id) return void (line.textContent = '语音已发送，WhatsApp 已确认');
      }
    } catch (error) {
      line.textContent = String(error);
    } finally {
      button.disabled = false;
    }
  };
});
