  // ---------------------------------------------------------------------------
  // Voice notes.
  //
  // prepare-voice-note decodes an MP3 clip, lends WhatsApp a microphone that plays
  // it, presses record, pauses when the clip has ended and leaves the note in
  // WhatsApp's review; sending stays the user's. The run lives on after the
  // evaluation in timers and listeners, each of which first checks that its
  // operation is still the pending, current one of the same chat.
  // ---------------------------------------------------------------------------

  const RECORD_NAMES = ['语音消息', '錄製語音訊息', '录制语音消息', '语音信息', 'Voice message', 'Record voice message'];
  const RECORD_ICONS = ['ptt', 'mic', 'mic-filled', 'ptt-button', 'microphone', 'microphone-filled', 'ptt-mic'];
  const PAUSE_NAMES = [
    '暂停',
    ...['录制', '录音', '语音消息', '语音录制', '语音录音', '录制语音消息', '语音消息录制'].map((rest) => `暂停${rest}`),
    '暫停',
    '暫停錄音',
    'Pause',
    'Pause recording',
    'Pause voice message',
  ];
  const PAUSE_ICONS = ['ptt-pause', 'pause-circle', 'pause-circle-filled', 'pause', 'pause-filled', 'recording-pause'];
  const REVIEW_NAMES = [
    '播放',
    '播放语音消息',
    '播放录音',
    'Play',
    'Play voice message',
    'Play recording',
    '继续录音',
    '恢复录音',
    '继续录制',
    '恢复录制',
    '继续录制语音消息',
    'Resume',
    'Resume recording',
  ];
  const REVIEW_ICONS = ['ptt-play', 'audio-play', 'play', 'play-filled', 'ptt-resume', 'play-circle', 'play-circle-filled'];
  const SEND_WORDS = ['发送', '傳送', '傳送語音', 'send', 'enviar', 'envoyer', 'invia', 'senden'];
  const SEND_INSIDE_SELECTOR = '[aria-label="发送"],[aria-label="Send" i]';
  const SEND_NAMES = ['发送', '发送语音消息', '傳送', 'Send', 'Send voice message'];
  const SEND_ICON_SELECTOR = '[data-icon="send"],[data-testid="send"]';
  const DISCARD_NAMES = [
    '取消',
    '删除',
    '丢弃',
    '刪除',
    '取消錄音',
    'Cancel',
    'Discard',
    'Delete',
    '继续录制',
    '继续录音',
    'Resume recording',
  ];
  const CONTROL_NAME_NOISE = /[\u200B-\u200F\uFEFF]/g;
  const COMPOSER_NOISE = /[\u200B\uFEFF]/g;
  const PHONE_LABEL = /^\+[0-9\s().-]*$/;

  const GESTURE_LABEL = '放入已试听的语音';
  const GESTURE_STYLE =
    'position:absolute;bottom:100%;right:12px;z-index:10;padding:9px 14px;border-radius:18px;' +
    'background:#007d70;color:white;font-size:14px;cursor:pointer;';

  const DECODE_LIMIT_MS = 5000;
  const RESUME_WAIT_MS = 240;
  const GESTURE_WAIT_MS = 20000;
  const AFTER_GESTURE_MS = 2200;
  const RECORDER_WAIT_MS = 3900;
  const WAITING_CHECK_MS = 120;
  const RECORDING_CHECK_MS = 450;
  const REVIEW_CHECK_MS = 100;
  const CLIP_START_DELAY_S = 0.18;
  const RECORDING_SLACK_MS = 3200;
  const PAUSE_AFTER_CLIP_MS = 180;
  const REVIEW_WAIT_MS = 2300;
  const LONGEST_CLIP_S = 180;
  const SEND_WATCH_MS = 15 * 60 * 1000;
  // A run that ends after its record press and before WhatsApp asked for the microphone may still
  // get the request that press caused: it is refused for this long, never handed to the real one.
  const LATE_REQUEST_WINDOW_MS = 10000;
  const LATE_REQUEST_MESSAGE = 'Voice note ended';

  const lowerNames = (names) => new Set(names.map((name) => name.toLowerCase()));
  const CONTROLS = {
    record: { names: lowerNames(RECORD_NAMES), icons: lowerNames(RECORD_ICONS) },
    pause: { names: lowerNames(PAUSE_NAMES), icons: lowerNames(PAUSE_ICONS) },
    review: { names: lowerNames(REVIEW_NAMES), icons: lowerNames(REVIEW_ICONS), observeOnly: true },
  };
  const SEND_NAME_SET = lowerNames(SEND_NAMES);
  const DISCARD_NAME_SET = lowerNames(DISCARD_NAMES);

  // ---- the footer's controls ------------------------------------------------

  function voiceVisible(element) {
    if (!element || !element.isConnected || element.getClientRects().length === 0) return false;
    if (element.closest('[hidden],[inert]')) return false;
    const style = getComputedStyle(element);
    return style.visibility !== 'hidden' && style.opacity !== '0';
  }

  function voiceHitTest(element) {
    const rect = element.getBoundingClientRect();
    if (!rect.width || !rect.height || element.closest('[aria-hidden="true"]')) return false;
    const hit = document.elementFromPoint(rect.left + rect.width / 2, rect.top + rect.height / 2);
    return Boolean(hit) && (hit === element || element.contains(hit));
  }

  function voiceComposerEmpty(footer) {
    const composer = footer ? footer.querySelector('[contenteditable="true"]') : null;
    if (!voiceVisible(composer)) return false;
    if ((composer.textContent || '').replace(COMPOSER_NOISE, '').trim() !== '') return false;
    return !composer.querySelector('img,[data-lexical-decorator]');
  }

  function footerControlName(element) {
    const inner = element.querySelector('[aria-label]');
    const name =
      element.getAttribute('aria-label') ||
      element.getAttribute('title') ||
      (inner && inner.getAttribute('aria-label')) ||
      element.innerText ||
      '';
    return name.replace(CONTROL_NAME_NOISE, '').trim();
  }

  function footerControlTags(element) {
    const tags = [];
    for (const tagged of [element, ...element.querySelectorAll('[data-icon],[data-testid]')]) {
      const tag = tagged.getAttribute('data-icon') || tagged.getAttribute('data-testid') || '';
      if (tag && voiceVisible(tagged)) tags.push(tag.toLowerCase());
    }
    return tags;
  }

  function sendLike(element, name, tags) {
    const lower = name.toLowerCase();
    if (SEND_WORDS.some((word) => lower.includes(word))) return true;
    if (element.querySelector(SEND_INSIDE_SELECTOR)) return true;
    return tags.some((tag) => tag.split('-').includes('send'));
  }

  // WhatsApp renders an outer and an inner record control: the innermost match is the
  // one pressed, and a send control is never taken for one.
  function findFooterControl(footer, kind) {
    if (!footer) return null;
    const { names, icons, observeOnly } = CONTROLS[kind];
    const matches = [];
    for (const candidate of footer.querySelectorAll(BUTTON_SELECTOR)) {
      if (candidate.disabled === true || candidate.getAttribute('aria-disabled') === 'true') continue;
      if (!voiceVisible(candidate) || !voiceHitTest(candidate)) continue;
      const name = footerControlName(candidate);
      const tags = footerControlTags(candidate);
      if (sendLike(candidate, name, tags)) continue;
      if (names.has(name.toLowerCase()) || tags.some((tag) => icons.has(tag))) {
        if (observeOnly) return candidate;
        matches.push(candidate);
      }
    }
    const innermost = matches.filter((match) => !matches.some((other) => other !== match && match.contains(other)));
    if (innermost.length === 1) return innermost[0];
    const enabled = innermost.filter((match) => match.getAttribute('aria-disabled') === 'false');
    return enabled.length === 1 ? enabled[0] : null;
  }

  // ---- prepare-voice-note -----------------------------------------------------

  function lastWireJid(panel) {
    const elements = panel.querySelectorAll(WIRE_ID_SELECTOR);
    for (let at = elements.length - 1; at >= 0; at -= 1) {
      const row = wireRow(elements[at]);
      if (row) return row.jid;
    }
    return null;
  }

  function prepareVoiceNote(chat) {
    const { id } = args;
    const { data } = args.file;
    if (!chat.jid || !id || !chat.header || !chat.label) return { status: 'no-chat' };
    const previous = window.__velmarVoiceAttachment;
    if (previous && previous.status === 'pending') return { status: 'busy' };
    const Engine = window.AudioContext || window.webkitAudioContext;
    const devices = navigator.mediaDevices;
    if (!Engine || !devices || typeof devices.getUserMedia !== 'function') return { status: 'media-unavailable' };
    const footer = chat.panel.querySelector('footer');
    if (!voiceComposerEmpty(footer)) return { status: 'draft-exists' };
    if (!findFooterControl(footer, 'record') || findFooterControl(footer, 'pause') || findFooterControl(footer, 'review')) {
      return { status: 'mic-missing' };
    }

    const operation = { key: chat.chatKey, id, status: 'pending', phase: 'decode', seconds: 0 };
    if (previous && typeof previous.detach === 'function') previous.detach();
    // A refusal window of the previous run ends here: this run lends the microphone itself.
    if (previous && typeof previous.release === 'function') previous.release();
    window.__velmarVoiceAttachment = operation;
    startVoiceRun(operation, chat, Engine, devices, data);
    return { status: 'pending', phase: 'decode' };
  }

  // Without wire ids the chat's number came from its label or from the contact lookup; the
  // lookup's record is kept per header and label, so its number still names this chat.
  function sameJidWithoutWireIds(jid, header, label) {
    const shown = label.replace(DIRECTION_MARKS, '').trim();
    if (PHONE_LABEL.test(shown)) return `${shown.replace(/[^0-9]/g, '')}@c.us` === jid;
    const lookup = window.__quorinContactLookup;
    return Boolean(lookup && lookup.number && lookup.header === header && lookup.label === label &&
      `${lookup.number}@c.us` === jid);
  }

  function startVoiceRun(operation, chat, Engine, devices, data) {
    const { panel, header, label, jid } = chat;
    // The page's own getUserMedia as it was right before the replacement went in.
    let ownDescriptor;
    const voiceIdsBefore = chat.rows.filter((row) => !row.inbound && ownElement(row, voiceSelector)).map((row) => row.id);

    let engine = null;
    let clip = null;
    let source = null;
    let destination = null;
    let replacement = null;
    const handedTracks = [];
    let runTimer = 0;
    let checkTimer = 0;
    let afterClipTimer = 0;
    let gestureButton = null;
    let viaGesture = false;
    let started = false;
    let pressed = false;
    let lateWindow = false;
    let lateTimer = 0;
    let asked = false;
    let paused = false;
    let ended = false;

    const pending = () => !ended && operation.status === 'pending';
    const footerNow = () => panel.querySelector('footer');

    function sameChat() {
      if (operation !== window.__velmarVoiceAttachment) return false;
      if (!panel.isConnected || !header.isConnected || document.hidden) return false;
      const now = readHeader(panel);
      if (now.header !== header || now.label !== label) return false;
      const wireJid = lastWireJid(panel);
      if (wireJid !== null) return wireJid === jid;
      return sameJidWithoutWireIds(jid, header, label);
    }

    function arm(ms, status) {
      clearTimeout(runTimer);
      runTimer = setTimeout(() => {
        if (pending()) end(typeof status === 'function' ? status() : status);
      }, ms);
    }

    function checkEvery(ms) {
      clearInterval(checkTimer);
      checkTimer = setInterval(guarded(check), ms);
    }

    // Errors after the start end the run instead of escaping into the page.
    function guarded(step) {
      return (...values) => {
        try {
          step(...values);
        } catch (error) {
          if (pending()) end(operation.phase === 'decode' ? 'decode-failed' : 'media-unavailable');
        }
      };
    }

    function putBackGetUserMedia() {
      lateWindow = false;
      clearTimeout(lateTimer);
      try {
        const current = Object.getOwnPropertyDescriptor(devices, 'getUserMedia');
        if (!replacement || !current || current.value !== replacement) return;
        if (ownDescriptor) Object.defineProperty(devices, 'getUserMedia', ownDescriptor);
        else delete devices.getUserMedia;
      } catch (error) {
        // the page's own microphone is left as the page made it
      }
    }

    function removeGestureButton() {
      if (gestureButton) gestureButton.remove();
      gestureButton = null;
    }

    function quietly(step) {
      try {
        step();
      } catch (error) {
        // clean-up goes on regardless
      }
    }

    function end(status) {
      if (ended) return;
      ended = true;
      operation.status = status;
      clearTimeout(runTimer);
      clearInterval(checkTimer);
      clearTimeout(afterClipTimer);
      quietly(removeGestureButton);
      if (pressed && !asked) {
        lateWindow = true;
        lateTimer = setTimeout(putBackGetUserMedia, LATE_REQUEST_WINDOW_MS);
      } else {
        putBackGetUserMedia();
      }
      delete operation.cancel;
      if (status === 'voice-preview') quietly(watchSendDecision);
      if (source) {
        quietly(() => {
          source.onended = null;
        });
        quietly(() => source.stop());
      }
      for (const track of handedTracks) quietly(() => track.stop());
      if (destination) for (const track of destination.stream.getTracks()) quietly(() => track.stop());
      if (source) quietly(() => source.disconnect());
      if (engine) {
        quietly(() => {
          const closing = engine.close();
          if (closing && typeof closing.catch === 'function') closing.catch(() => {});
        });
      }
    }

    operation.release = putBackGetUserMedia;

    operation.cancel = () => {
      if (!pending()) return;
      if (asked && !paused && sameChat()) {
        const pause = findFooterControl(footerNow(), 'pause');
        if (pause) quietly(() => click(pause));
      }
      end(asked ? 'check-recording' : 'cancelled');
    };

    // ---- decoding and the audio engine ----

    function decode() {
      engine = new Engine();
      arm(DECODE_LIMIT_MS, 'decode-failed');
      const buffer = base64Bytes(data).buffer;
      new Promise((resolve, reject) => {
        const decoding = engine.decodeAudioData(buffer, resolve, reject);
        if (decoding && typeof decoding.then === 'function') decoding.then(resolve, reject);
      }).then(guarded(decoded), () => {
        if (pending()) end('decode-failed');
      });
    }

    function decoded(audio) {
      if (!pending()) return;
      clearTimeout(runTimer);
      if (audio.duration > LONGEST_CLIP_S) return end('too-long');
      if (!(audio.duration > 0)) return end('decode-failed');
      clip = audio;
      if (engine.state === 'running') return recordingStart();
      const resumed = new Promise((resolve) => {
        setTimeout(resolve, RESUME_WAIT_MS);
        resumeEngine().then(resolve, resolve);
      });
      resumed.then(guarded(afterResume));
    }

    function resumeEngine() {
      try {
        return Promise.resolve(engine.resume());
      } catch (error) {
        return Promise.reject(error);
      }
    }

    function afterResume() {
      if (!pending()) return;
      if (engine.state === 'running') return recordingStart();
      const footer = footerNow();
      if (!sameChat() || !footer) return end('chat-changed');
      operation.phase = 'gesture';
      gestureButton = document.createElement('button');
      gestureButton.type = 'button';
      gestureButton.textContent = GESTURE_LABEL;
      gestureButton.setAttribute('style', GESTURE_STYLE);
      gestureButton.addEventListener('click', guarded(onGestureClick));
      footer.appendChild(gestureButton);
      arm(GESTURE_WAIT_MS, 'audio-blocked');
    }

    function onGestureClick(event) {
      event.preventDefault();
      event.stopPropagation();
      // Only the first trusted click counts: a second one (a double click) would start the
      // recording again.
      if (!event.isTrusted || !pending() || operation.phase !== 'gesture' || viaGesture) return;
      viaGesture = true;
      arm(AFTER_GESTURE_MS, 'audio-blocked');
      resumeEngine().then(
        () => {
          if (!pending()) return;
          clearTimeout(runTimer);
          if (engine.state === 'running') recordingStart();
          else end('audio-blocked');
        },
        () => {
          if (pending()) end('audio-blocked');
        },
      );
    }

    // ---- recording ----

    function recordingStart() {
      if (!pending() || started) return;
      started = true;
      operation.phase = 'starting';
      try {
        removeGestureButton();
        if (!sameChat()) return end('chat-changed');
        const footer = footerNow();
        if (!voiceComposerEmpty(footer)) return end('draft-exists');
        const record = findFooterControl(footer, 'record');
        if (!record) return end('mic-missing');

        destination = engine.createMediaStreamDestination();
        source = engine.createBufferSource();
        source.buffer = clip;
        source.connect(destination);

        replacement = function getUserMedia(constraints) {
          if (lateWindow) {
            // A late request of the record press: refused, and the page's own function is back.
            putBackGetUserMedia();
            return Promise.reject(new DOMException(LATE_REQUEST_MESSAGE, 'NotAllowedError'));
          }
          const wanted = constraints || {};
          if (!sameChat() || !wanted.audio || wanted.video || !pending()) {
            return Promise.reject(new DOMException('Voice note unavailable', 'AbortError'));
          }
          asked = true;
          operation.phase = 'recorder';
          const stream = destination.stream.clone();
          handedTracks.push(...stream.getTracks());
          return Promise.resolve(stream);
        };
        ownDescriptor = Object.getOwnPropertyDescriptor(devices, 'getUserMedia');
        Object.defineProperty(devices, 'getUserMedia', { value: replacement, configurable: true, writable: true });
        if (devices.getUserMedia !== replacement) return end('media-unavailable');

        operation.phase = 'waiting';
        arm(RECORDER_WAIT_MS, () => (asked ? 'pause-missing' : 'recorder-unavailable'));
        pressed = true;
        click(record);
        checkEvery(WAITING_CHECK_MS);
      } catch (error) {
        if (pending()) end(viaGesture ? 'audio-blocked' : 'media-unavailable');
      }
    }

    function check() {
      if (!pending()) return;
      if (!sameChat()) return end('chat-changed');
      const footer = footerNow();
      if (paused) {
        if (!findFooterControl(footer, 'pause') && findFooterControl(footer, 'review')) end('voice-preview');
        return;
      }
      if (operation.phase === 'recording') {
        operation.seconds = Math.max(0, Math.ceil(operation.until - engine.currentTime));
        if (!findFooterControl(footer, 'pause')) end('check-recording');
        return;
      }
      if (!asked || !findFooterControl(footer, 'pause')) return;

      // WhatsApp records: from here on the page's own microphone is its own again.
      putBackGetUserMedia();
      operation.phase = 'recording';
      checkEvery(RECORDING_CHECK_MS);
      const startAt = engine.currentTime + CLIP_START_DELAY_S;
      operation.until = startAt + clip.duration;
      operation.seconds = Math.ceil(clip.duration);
      arm(clip.duration * 1000 + RECORDING_SLACK_MS, 'check-recording');
      source.onended = () => {
        if (!pending()) return;
        operation.seconds = 0;
        afterClipTimer = setTimeout(guarded(stopForReview), PAUSE_AFTER_CLIP_MS);
      };
      source.start(startAt);
    }

    function stopForReview() {
      if (!pending()) return;
      if (!sameChat()) return end('chat-changed');
      const pause = findFooterControl(footerNow(), 'pause');
      if (!pause) return end('check-recording');
      paused = true;
      operation.phase = 'review';
      checkEvery(REVIEW_CHECK_MS);
      arm(REVIEW_WAIT_MS, 'check-recording');
      click(pause);
    }

    // ---- the user's decision in the review ----

    // Only the user's own send action on this preview counts; an empty composer alone
    // says nothing.
    function watchSendDecision() {
      const preview = footerNow();
      if (!preview || !sameChat()) return;
      let watchTimer = 0;

      function stop() {
        document.removeEventListener('click', listener, true);
        document.removeEventListener('keydown', listener, true);
        clearTimeout(watchTimer);
        if (operation.detach === stop) delete operation.detach;
      }

      function listener(event) {
        const { target } = event;
        if (!event.isTrusted || !(target instanceof Node) || !preview.contains(target)) return;
        if (operation !== window.__velmarVoiceAttachment || !sameChat()) return stop();
        const element = target instanceof Element ? target : target.parentElement;
        const button = element ? element.closest(BUTTON_SELECTOR) : null;
        const name = button ? (button.getAttribute('aria-label') || button.getAttribute('title') || '').trim() : '';
        const sendNamed = Boolean(button) && SEND_NAME_SET.has(name.toLowerCase());
        if (event.type === 'keydown') {
          if (event.key !== 'Enter' || event.shiftKey || event.isComposing || event.keyCode === 229) return;
          if (button && !sendNamed) return;
        } else {
          if (!button) return;
          if (DISCARD_NAME_SET.has(name.toLowerCase())) return stop();
          if (!sendNamed && !button.querySelector(SEND_ICON_SELECTOR)) return;
        }
        if (preview.querySelector('[contenteditable="true"]') || !findFooterControl(preview, 'review')) return;
        operation.sentAt = Date.now();
        operation.before = new Set(voiceIdsBefore);
        stop();
      }

      document.addEventListener('click', listener, true);
      document.addEventListener('keydown', listener, true);
      watchTimer = setTimeout(stop, SEND_WATCH_MS);
      operation.detach = stop;
    }

    try {
      decode();
    } catch (error) {
      end('decode-failed');
    }
  }
