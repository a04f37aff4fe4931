  // ---------------------------------------------------------------------------
  // Voice-note operation status.
  //
  // window.__velmarVoiceAttachment, made by prepare-voice-note:
  //   { key, id, status: "pending" | final status, phase, seconds, until,
  //     cancel?: () => void, detach?: () => void, release: () => void (ends a refusal window
  //     of late microphone requests), sentAt?: ms (Date.now),
  //     before?: Set<row id>, accepted?: boolean }
  // ---------------------------------------------------------------------------

  function voiceAttachmentStatus(key, id, text) {
    const operation = window.__velmarVoiceAttachment;
    if (!operation || !id || operation.key !== key || operation.id !== id) return { status: 'chat-changed' };
    if (text === 'cancel' && typeof operation.cancel === 'function') operation.cancel();
    return { status: operation.status, phase: operation.phase, seconds: operation.seconds };
  }

