  // ---------------------------------------------------------------------------
  // Snapshot.
  // ---------------------------------------------------------------------------

  function voiceReceipt(chat) {
    const operation = window.__velmarVoiceAttachment;
    if (!operation) return undefined;
    if (operation.key !== chat.chatKey) {
      if (typeof operation.detach === 'function') operation.detach();
      return undefined;
    }
    if (operation.sentAt && !operation.accepted) {
      if (Date.now() - operation.sentAt > RECEIPT_WAIT_MS) {
        delete operation.sentAt;
        delete operation.before;
      } else {
        let last = null;
        for (const row of chat.rows) {
          if (!row.inbound && ownElement(row, voiceSelector)) last = row;
        }
        const before = operation.before;
        if (last && !(before && before.has(last.id)) && acknowledged(last)) {
          operation.accepted = true;
          delete operation.before;
          delete operation.sentAt;
        }
      }
    }
    return operation.accepted ? operation.id : undefined;
  }

  function acknowledged(row) {
    if (ownElement(row, RECEIPT_ICON_SELECTOR)) return true;
    const labelled = [row.node, ...row.node.querySelectorAll('[aria-label],[title]')];
    return labelled.some((element) => {
      if (row.quote && row.quote.contains(element)) return false;
      return [element.getAttribute('aria-label'), element.getAttribute('title')].some(
        (text) => text !== null && RECEIPT_TEXT.test(text.trim()),
      );
    });
  }

  function annotationFor(row, part, source, noteless) {
    if (noteless) return undefined;
    const note = queryAll(row.node, noteSelector).find(
      (element) => element.getAttribute('data-velmar-translation') === part,
    );
    if (!note) return undefined;
    if ((note.getAttribute('data-velmar-source') || '') !== source) {
      removeElement(note);
      return undefined;
    }
    return note.getAttribute('data-velmar-stamp') || '';
  }

  function viewBounds(panel, header) {
    const panelRect = panel.getBoundingClientRect();
    const footer = panel.querySelector('footer');
    return {
      top: Math.max(panelRect.top, 0, header ? header.getBoundingClientRect().bottom : 0),
      bottom: Math.min(
        panelRect.bottom,
        window.innerHeight,
        footer ? footer.getBoundingClientRect().top : window.innerHeight,
      ),
    };
  }

  function composerBounds(panel) {
    const footer = panel.querySelector('footer');
    if (!footer) return undefined;
    const rect = footer.getBoundingClientRect();
    const width = window.innerWidth;
    if (!(rect.width > 0) || !(width > 0)) return undefined;
    return [Math.max(0, rect.left) / width, Math.max(0, width - rect.right) / width];
  }

  function snapshot(chat) {
    // Stopping another chat's playback watch (before this) or voice-note operation may
    // have changed the page since the prelude indexed it.
    renewElementIndex();
    const voiceSentId = voiceReceipt(chat);
    renewElementIndex();
    const observeAudio = args.observeAudio === true;
    const language = args.language === undefined ? 'zh' : args.language;
    const { panel } = chat;

    let kept = 0;
    for (const note of panel.querySelectorAll(noteSelector)) {
      if (!observeAudio || note.getAttribute('data-velmar-language') !== language) removeElement(note);
      else kept += 1;
    }
    // Without notes in or above the panel the per-row note look-ups can be skipped.
    const noteless = kept === 0 && !panel.closest(noteSelector);

    const view = viewBounds(panel, chat.header);
    const inView = [];
    const outOfView = [];
    const mediaRows = [];
    const reported = new Set();
    let order = 0;

    for (let position = chat.rows.length - 1; position >= 0; position -= 1) {
      const row = chat.rows[position];
      if (reported.has(row.id)) continue;
      const voice = ownElement(row, voiceSelector);
      const video = voice ? null : ownElement(row, videoSelector);
      const media = voice || video;
      const mediaRect = media ? media.getBoundingClientRect() : null;
      const bounds = mediaRect && mediaRect.height !== 0 ? mediaRect : row.node.getBoundingClientRect();
      if (bounds.height === 0 || ownElement(row, viewOnceSelector)) continue;
      const shown = bounds.bottom > view.top && bounds.top < view.bottom;
      const { text, quoted } = readParts(row.node, row.quote, noteless);
      if (!media && !text && !quoted) continue;

      // Entries keep one member order: id, direction, order, part, kind, then the rest.
      const entries = shown ? inView : outOfView;
      const { id } = row;
      const direction = row.inbound ? 'inbound' : 'outbound';
      const rowOrder = order;
      order += 1;
      if (voice) {
        mediaRows.push(row);
        entries.push({
          id,
          direction,
          order: rowOrder,
          part: 'body',
          kind: 'audio',
          annotation: annotationFor(row, 'body', '', noteless),
          ready: Boolean(safeAudio(row)),
        });
      } else if (video) {
        mediaRows.push(row);
        entries.push({
          id,
          direction,
          order: rowOrder,
          part: 'body',
          kind: 'video',
          annotation: annotationFor(row, 'body', '', noteless),
          body: text || VIDEO_PLACEHOLDER,
          ready: Boolean(safeVideo(row)),
        });
      } else if (text) {
        const source = signature(text);
        entries.push({
          id,
          direction,
          order: rowOrder,
          part: 'body',
          kind: 'text',
          body: text,
          source,
          annotation: annotationFor(row, 'body', source, noteless),
        });
      }
      if (quoted) {
        const source = signature(quoted);
        entries.push({
          id,
          direction,
          order: rowOrder,
          part: 'quote',
          kind: 'text',
          body: quoted,
          source,
          annotation: annotationFor(row, 'quote', source, noteless),
        });
      } else {
        annotationFor(row, 'quote', '', noteless);
      }
      reported.add(row.id);
    }

    if (observeAudio) watchPlayback(mediaRows);
    else stopWatching();

    return {
      status: 'active',
      liveDraft: true,
      voiceSentId,
      key: chat.chatKey,
      jid: chat.jid,
      label: chat.label,
      composerBounds: composerBounds(panel),
      phoneNumber: chat.phone || undefined,
      messages: inView.concat(outOfView),
    };
  }

