  // ---------------------------------------------------------------------------
  // Dispatch.
  // ---------------------------------------------------------------------------

  // One call. State of a call lives in `args` and the element index only while it runs; what
  // outlasts a call (operations, watches, guards) is kept on window, as between documents.
  function call(callArgs) {
    const outer = args;
    args = callArgs;
    try {
      return run();
    } finally {
      closeElementIndex();
      args = outer;
    }
  }

  function run() {
    if (location.origin !== WHATSAPP_ORIGIN) return { status: 'unavailable' };
    const action = args.action;
    if (action === 'login-status') return loginStatus();
    if (action === 'logout-status') return { status: window.__velmarLogoutStatus || 'unavailable' };
    if (action === 'logout') return logout();
    if (action === 'voice-attachment-status') return voiceAttachmentStatus(args.key, args.id, args.text);

    const chat = prelude();
    if (!chat) return { status: 'no-chat' };
    try {
      return chatAction(action, chat);
    } finally {
      closeElementIndex();
    }
  }

  function chatAction(action, chat) {
    if (!chat.jid && !chat.label) return { status: 'no-chat' };
    if (action !== 'snapshot' && args.key !== chat.chatKey) return { status: 'chat-changed' };

    let answer;
    if (action === 'translate-draft' && (answer = translateDraft(chat))) return answer;
    resetPlaybackForChat(chat.chatKey);
    if (action === 'annotate' && (answer = annotate(chat))) return answer;
    if (action === 'attach' && (answer = attach(chat))) return answer;
    if (action === 'prepare-voice-note' && (answer = prepareVoiceNote(chat))) return answer;
    if (action === 'fill' && (answer = fill(chat))) return answer;
    if (action === 'video-chunk' && (answer = videoChunk(chat))) return answer;
    if (action === 'audio' && (answer = audio(chat))) return answer;
    return snapshot(chat);
  }

