(function (args) {
  'use strict';

  // Answers the voice-note status query without running the chat prelude.
  //
  // window.__velmarVoiceAttachment, made by prepare-voice-note:
  //   { key, id, status: "pending" | final status, phase, seconds, until,
  //     cancel?: () => void, detach?: () => void, sentAt?, before?, accepted? }

  const WHATSAPP_ORIGIN = "@QUORIN_WHATSAPP_ORIGIN@";

  function voiceAttachmentStatus(key, id, text) {
    const operation = window.__velmarVoiceAttachment;
    if (!operation || !id || operation.key !== key || operation.id !== id) return { status: 'chat-changed' };
    if (text === 'cancel' && typeof operation.cancel === 'function') operation.cancel();
    return { status: operation.status, phase: operation.phase, seconds: operation.seconds };
  }

  if (location.origin !== WHATSAPP_ORIGIN) return { status: 'unavailable' };
  return voiceAttachmentStatus(args.key, args.id, args.text);
})
