// Demo: the pane shows a customer chat; the page lists its messages from `snapshot`, puts the
// translations under the bubbles with `annotate` and writes the translated reply into WhatsApp's
// composer with `translate-draft`. A small dictionary stands in for the translation service.
(() => {
  if (location.pathname !== '/whatsapp') return;

  const toChinese = {
    'Good morning! Could you send me the latest price list for the M8 bolts?': '早上好！能把 M8 螺栓的最新价目表发给我吗？',
    'Good morning Anna, the price list is attached.': '早上好 Anna，价目表在附件里。',
    'Thanks. What is the delivery time for 5000 pieces?': '谢谢。5000 件的交货期是多久？',
    'We need them in Hamburg before the end of May.': '我们需要在五月底之前到汉堡。',
  };
  const toEnglish = {
    '您好 Anna，5000 件的交货期是三周，五月中旬可以到汉堡。':
      'Hello Anna, the delivery time for 5000 pieces is three weeks; they can be in Hamburg by mid-May.',
    '谢谢您的询价！': 'Thank you for your inquiry!',
  };
  const translate = (dictionary, text) => dictionary[text.trim()] ?? (text.trim() ? `[译] ${text.trim()}` : '');

  const card = `<div class="card" id="translation-demo"><div style="display:flex;gap:24px;align-items:flex-start">
    <div style="flex:3;min-width:0"><b>当前聊天</b> <span id="chat-key" style="color:#57606a"></span>
      <ol id="chat-messages" style="margin:6px 0 0;padding-left:20px"></ol></div>
    <div style="flex:2"><b>中文回复</b>（翻译后写入 WhatsApp 输入框）
      <textarea id="reply" rows="2" style="width:100%;box-sizing:border-box;font:inherit;margin-top:6px">您好 Anna，5000 件的交货期是三周，五月中旬可以到汉堡。</textarea>
      <div>输入框：<span id="draft-status">—</span> <button id="draft-replace" type="button" hidden>替换为译文</button></div></div>
  </div></div>`;

  addEventListener('DOMContentLoaded', () => {
    const native = window.__QUORIN_WHATSAPP_NATIVE__;
    const pane = document.getElementById('pane');
    if (!native || !pane) return;
    pane.closest('.card').insertAdjacentHTML('afterend', card);
    const list = document.getElementById('chat-messages');
    const reply = document.getElementById('reply');
    const draftStatus = document.getElementById('draft-status');
    const replace = document.getElementById('draft-replace');
    let key = '';
    let offer = '';

    const draft = async (prefix) => {
      if (!key) return;
      const id = `${prefix}reply${offer ? `~${offer}` : ''}`;
      offer = '';
      replace.hidden = true;
      const answer = await qt.settle(native.assist('translate-draft', { key, id, text: translate(toEnglish, reply.value) }));
      if (!answer.ok) return (draftStatus.textContent = answer.error);
      const { status, replacementId } = answer.value;
      draftStatus.textContent = { filled: '已写入译文', cleared: '已清空', 'draft-exists': '有用户自己的草稿' }[status] || status;
      if (replacementId) {
        offer = replacementId;
        replace.hidden = false;
      }
    };
    replace.onclick = () => draft('update-');
    let typing = 0;
    reply.addEventListener('input', () => {
      clearTimeout(typing);
      typing = setTimeout(() => draft('typing-'), 400);
    });

    const render = (messages) => {
      const oldestFirst = messages.filter((m) => m.part === 'body').sort((a, b) => b.order - a.order);
      list.replaceChildren(...oldestFirst.map((m) => {
        const item = document.createElement('li');
        const body = m.body ?? (m.kind === 'audio' ? '[语音]' : '');
        item.textContent = `${m.direction === 'inbound' ? '←' : '→'} ${body}`;
        const translation = m.body ? translate(toChinese, m.body) : '';
        if (translation) {
          const line = document.createElement('div');
          line.style.color = '#11655c';
          line.textContent = translation;
          item.append(line);
        }
        return item;
      }));
    };

    // Snapshot, list and annotate, again every few seconds (a repeated annotate changes nothing).
    const refresh = async () => {
      const snapshot = await qt.settle(native.assist('snapshot', { observeAudio: true, language: 'zh' }));
      if (!snapshot.ok || snapshot.value.status !== 'active') return false;
      key = snapshot.value.key;
      document.getElementById('chat-key').textContent = snapshot.value.label;
      render(snapshot.value.messages);
      const items = snapshot.value.messages
        .filter((m) => m.kind === 'text' && toChinese[m.body])
        .map((m) => ({ id: m.id, part: m.part, text: toChinese[m.body], source: m.source, stamp: 'demo' }));
      await qt.settle(native.assist('annotate', { key, items, language: 'zh' }));
      return true;
    };

    // The stand-in's start page first; then the demo chat in the pane.
    let loads = 0;
    addEventListener('quorin-whatsapp-load', async (event) => {
      if (!event.detail) return;
      loads += 1;
      if (loads === 1) {
        for (let i = 0; i < 50; i += 1) {
          if ((await qt.whatsapp({ do: 'navigate', path: '/chat/demo' }).catch(() => ({}))).listeners > 0) break;
          await qt.sleep(200);
        }
        return;
      }
      if (loads > 2) return;
      await qt.sleep(300);
      if (await refresh()) await draft('update-');
      setInterval(refresh, 3000);
    });
  });
})();
