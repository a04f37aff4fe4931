  // ---------------------------------------------------------------------------
  // Prelude: panel, rows, header, identity.
  // ---------------------------------------------------------------------------

  function findPanel() {
    const panel = document.querySelector(PANEL_SELECTOR);
    if (panel) return panel;
    const composer = document.querySelector(footerSelector);
    let element = composer ? composer.parentElement : null;
    for (let step = 0; element && step < 8; step += 1, element = element.parentElement) {
      if (element.querySelector('header') && element.querySelector(PANEL_PROBE_SELECTOR)) return element;
    }
    return null;
  }

  function readHeader(panel) {
    const header = panel.querySelector('header');
    if (!header) return { header: null, contactTrigger: null, label: '' };
    const labelElement = header.querySelector(LABEL_ELEMENT_SELECTOR);
    const contactButton = header.querySelector(CONTACT_BUTTON_SELECTOR);
    const contactTrigger = contactButton || (labelElement ? labelElement.closest(BUTTON_SELECTOR) : null);
    const choices = [
      () => (labelElement ? labelElement.getAttribute('title') : ''),
      () => (labelElement ? labelElement.textContent : ''),
      () => (contactButton ? (contactButton.getAttribute('aria-label') || '').replace(CONTACT_BUTTON_PREFIX, '') : ''),
      () => (header.innerText || '').split(/\r\n|\r|\n/)[0],
    ];
    let label = '';
    for (const choice of choices) {
      label = (choice() || '').trim();
      if (label) break;
    }
    return { header, contactTrigger, label: cutLabel(label) };
  }

  // Whole characters only: a cut between the halves of a surrogate pair would leave a
  // lone surrogate, which JSON readers refuse.
  function cutLabel(label) {
    if (label.length <= LABEL_LIMIT) return label;
    const last = label.charCodeAt(LABEL_LIMIT - 1);
    return label.slice(0, last >= 0xd800 && last <= 0xdbff ? LABEL_LIMIT - 1 : LABEL_LIMIT);
  }

  // Positions of every element that can become a row's node, for sorting rows.
  function documentPositions(panel) {
    const positions = new Map();
    let index = 0;
    for (const element of panel.querySelectorAll(`${WIRE_ID_SELECTOR},${CANDIDATE_SELECTOR}`)) {
      positions.set(element, index);
      index += 1;
    }
    return positions;
  }

  // Answers "which collected row, first in collection order, contains this element or
  // lies inside it" without comparing against every row: each row marks its node and
  // the node's ancestors up to the panel with the row's index.
  function rowIndex(panel) {
    const rows = [];
    const atNode = new Map();
    const below = new Map();
    let wireRows = 0;
    let moves = 0;

    const positions = new Map();

    function mark(row, index) {
      const known = atNode.get(row.node);
      if (known === undefined || index < known) atNode.set(row.node, index);
      for (let up = row.node.parentElement; up && up !== panel.parentElement; up = up.parentElement) {
        if (below.has(up)) break; // marked by an earlier row, whose index is lower
        below.set(up, index);
      }
    }

    return {
      rows,
      addWire(row) {
        wireRows += 1;
        this.add(row);
      },
      add(row) {
        positions.set(row, rows.length);
        rows.push(row);
        mark(row, rows.length - 1);
      },
      // Wire rows and visible rows are each collected in document order; only a mix of
      // both, or a node taken over, can leave the list out of order.
      needsSorting() {
        return moves > 0 || (wireRows > 0 && wireRows < rows.length);
      },
      // Marks for a node a row took over; earlier marks stay valid because every element
      // they cover lies inside the new node.
      moved(row) {
        moves += 1;
        mark(row, positions.get(row));
      },
      related(element) {
        let best = below.has(element) ? below.get(element) : Infinity;
        for (let up = element; up && up !== panel.parentElement; up = up.parentElement) {
          const index = atNode.get(up);
          if (index !== undefined && index < best) best = index;
        }
        return best === Infinity ? null : rows[best];
      },
    };
  }

  function reduceLabel(value) {
    return String(value).replace(LABEL_REDUCTION, '');
  }

  function collectVisibleRows(panel, index, chat) {
    const voiceKeys = window.__velmarVoiceKeys;
    const reducedLabel = reduceLabel(chat.label);
    const baseCounts = new Map();

    for (const candidate of panel.querySelectorAll(CANDIDATE_SELECTOR)) {
      if (candidate.matches('[role="row"]') && candidate.querySelector(MESSAGE_SIDE_SELECTOR)) continue;

      const related = index.related(candidate);
      if (related) {
        if (
          candidate.contains(related.node) &&
          queryFirst(candidate, voiceSelector) &&
          (!ownElement(related, voiceSelector) || !related.node.matches(MESSAGE_SIDE_SELECTOR))
        ) {
          // The voice player sits outside the element that carries the id: take the bubble.
          related.node = candidate;
          related.quote = findQuote(candidate);
          index.moved(related);
        }
        continue;
      }

      const senderElement = candidate.querySelector('[data-pre-plain-text]');
      const senderLine = senderElement ? senderElement.getAttribute('data-pre-plain-text') || '' : '';
      const ownLabel = candidate.getAttribute('aria-label') || '';
      const labels = [ownLabel];
      for (const labelled of candidate.querySelectorAll('[aria-label]')) labels.push(labelled.getAttribute('aria-label'));

      const outbound = Boolean(
        candidate.closest('.message-out') ||
          labels.some((label) => OUTBOUND_LABEL.test(label.trim())) ||
          OUTBOUND_SENDER.test(senderLine),
      );
      const message =
        outbound ||
        Boolean(candidate.closest('.message-in')) ||
        (reducedLabel !== '' && labels.some((label) => reduceLabel(label) === reducedLabel)) ||
        Boolean(senderElement && queryFirst(candidate, bodySelector)) ||
        (chat.label !== '' && (senderLine.includes(chat.label) || ownLabel.startsWith(chat.label)));
      if (!message) continue;

      const stableId = candidate.getAttribute('data-id') || candidate.getAttribute('data-message-id') || '';
      const base = signature(
        stableId || `${senderLine}|${ownLabel}|${sourceText(candidate, false)}`,
      );
      const seen = baseCounts.get(base) || 0;
      baseCounts.set(base, seen + 1);
      let id = `visible-${base}-${seen}`;
      if (!stableId && queryFirst(candidate, voiceSelector)) {
        // A voice message's timer text changes while it plays; keep its first id.
        id = voiceKeys.ids.get(candidate) || id;
        voiceKeys.ids.set(candidate, id);
      }
      index.add({ node: candidate, inbound: !outbound, jid: chat.jid, id, quote: findQuote(candidate) });
    }
  }

  // Another action than the snapshot needs the quotes of a few rows at most (annotate: those
  // it has items for), so a wire row's quote is looked up when first asked for.
  function lazyQuote(row) {
    let quote = null;
    let known = false;
    Object.defineProperty(row, 'quote', {
      get() {
        if (!known) {
          quote = findQuote(row.node);
          known = true;
        }
        return quote;
      },
      set(value) {
        quote = value;
        known = true;
      },
      enumerable: true,
      configurable: true,
    });
  }

  function prelude() {
    const panel = findPanel();
    if (!panel) return null;

    const wireRows = [];
    for (const element of panel.querySelectorAll(WIRE_ID_SELECTOR)) {
      const row = wireRow(element);
      if (row) wireRows.push(row);
    }
    const { header, contactTrigger, label } = readHeader(panel);
    const observedJid = wireRows.length ? wireRows[wireRows.length - 1].jid : null;
    const chat = { panel, header, contactTrigger, label, observedJid, phone: '', jid: '', chatKey: '', rows: [] };

    let phone = '';
    const phoneJid = observedJid ? PHONE_JID.exec(observedJid) : null;
    if (phoneJid) phone = phoneJid[1];
    else if (observedJid && PRIVATE_JID.test(observedJid)) phone = resolveCurrentContact(chat, observedJid);
    else if (!observedJid) phone = phoneNumber(label) || resolveCurrentContact(chat, null);
    chat.phone = phone;
    chat.jid = observedJid || (phone ? `${phone}@c.us` : '');
    chat.chatKey = `${chat.jid}|${label}`;

    const guard = window.__waTranslationGuard;
    if (args.action === 'snapshot' && guard) {
      if (guard.activeKey !== chat.chatKey) guard.conflict = null;
      guard.activeKey = chat.chatKey;
    }
    if (!window.__velmarVoiceKeys) window.__velmarVoiceKeys = { key: '', ids: new WeakMap() };
    if (window.__velmarVoiceKeys.key !== chat.chatKey) {
      window.__velmarVoiceKeys = { key: chat.chatKey, ids: new WeakMap() };
    }

    // Nothing below changes the page until the snapshot's note clean-up.
    openElementIndex();
    const index = rowIndex(panel);
    for (const row of wireRows) {
      if (chat.jid && row.jid !== chat.jid) continue;
      if (args.action === 'snapshot') row.quote = findQuote(row.node);
      else lazyQuote(row);
      index.addWire(row);
    }
    collectVisibleRows(panel, index, chat);

    chat.rows = index.rows;
    if (index.needsSorting()) {
      const positions = documentPositions(panel);
      chat.rows = index.rows.slice().sort((a, b) => positions.get(a.node) - positions.get(b.node));
    }
    // Annotate reads with it too, and closes it before its first write.
    if (args.action !== 'snapshot' && args.action !== 'annotate') closeElementIndex();
    return chat;
  }

