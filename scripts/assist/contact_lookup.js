  // ---------------------------------------------------------------------------
  // Contact number lookup.
  //
  // window.__quorinContactLookup:
  //   { jid, header, label, anchor, selection, previousCard, retryAfter, startedAt,
  //     number, cardHeading, opened }
  // `opened` is the panel the record's own click opened ({ heading, until }), kept until
  // it is closed.
  // ---------------------------------------------------------------------------

  function lowerList(list) {
    return list.map((item) => item.toLowerCase());
  }

  function contactInfo(panel) {
    const headings = lowerList(CARD_HEADINGS);
    let heading = null;
    for (const element of document.querySelectorAll(CARD_HEADING_SELECTOR)) {
      if (headings.includes(tidy(element.textContent).toLowerCase()) && visible(element)) {
        heading = element;
        break;
      }
    }
    if (!heading) return null;

    const closeNames = lowerList(CARD_CLOSE_NAMES);
    const sectionNames = lowerList(CARD_PHONE_SECTIONS);
    let lastCard = null;
    for (let box = heading.parentElement; box && box !== document.body && !box.contains(panel); box = box.parentElement) {
      let close = null;
      for (const element of box.querySelectorAll(BUTTON_SELECTOR)) {
        const name = tidy(element.getAttribute('aria-label') || element.getAttribute('title') || '');
        if (closeNames.includes(name.toLowerCase()) && visible(element)) {
          close = element;
          break;
        }
      }
      if (!close) continue;

      const shown = new Map();
      const textNodes = [];
      const walker = document.createTreeWalker(box, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const parent = node.parentElement;
        if (!shown.has(parent)) shown.set(parent, visible(parent));
        if (shown.get(parent)) textNodes.push(node);
      }
      const card = { heading, close, textNodes, number: '' };
      lastCard = card;

      const titleIndex = textNodes.findIndex((node) => sectionNames.includes(tidy(node.data).toLowerCase()));
      if (titleIndex < 0) continue;
      const following = textNodes.slice(titleIndex + 1);
      for (let block = textNodes[titleIndex].parentElement; block && box.contains(block); block = block.parentElement) {
        const numbers = new Set();
        for (const node of following) {
          if (!block.contains(node)) continue;
          const number = phoneNumber(node.data);
          if (number) numbers.add(number);
        }
        if (numbers.size === 1) card.number = numbers.values().next().value;
        if (numbers.size > 0 || block === box) break;
      }
      return card;
    }
    return lastCard;
  }

  function closeOpenedCard(record, card) {
    record.opened = null;
    click(card.close);
  }

  // A record for the chat as it shows now. WhatsApp re-renders the header, the rows and the
  // chat-list entry of an unchanged chat at will, so with the same jid and label the new
  // record goes on where the old one was: number, click time, retry delay, and the panel
  // its click opened. Only a real chat change starts afresh.
  function nextContactRecord(old, { jid, header, label, anchor, selection }) {
    const clickedWithoutNumber = Boolean(old && old.startedAt && !old.number);
    const retryAfter = clickedWithoutNumber ? old.startedAt + CONTACT_WINDOW_MS : 0;
    const record = {
      jid,
      header,
      label,
      anchor,
      selection,
      previousCard: old ? old.cardHeading || null : null,
      retryAfter,
      startedAt: 0,
      number: '',
      cardHeading: null,
      opened: clickedWithoutNumber ? old.opened || null : null,
    };
    if (old && (old.jid || null) === jid && old.label === label) {
      record.previousCard = old.previousCard || null;
      record.cardHeading = old.cardHeading || null;
      record.startedAt = old.startedAt;
      record.number = old.number;
      record.retryAfter = Math.max(old.retryAfter || 0, retryAfter);
    }
    return record;
  }

  function resolveCurrentContact(chat, observedJid) {
    const { panel, header, label, contactTrigger } = chat;
    const anchor = panel.querySelector(ANCHOR_SELECTOR);
    if (!anchor || !label) return '';
    const selection = document.querySelector(CHAT_SELECTION_SELECTOR) || null;
    const jid = observedJid || null;

    let record = window.__quorinContactLookup;
    if (jid && record && record.jid === jid && record.number) return record.number;
    if (
      !record ||
      (record.jid || null) !== jid ||
      record.header !== header ||
      record.label !== label ||
      !record.anchor ||
      record.anchor === panel ||
      !panel.contains(record.anchor) ||
      (record.selection && selection && record.selection !== selection)
    ) {
      record = nextContactRecord(record, { jid, header, label, anchor, selection });
      window.__quorinContactLookup = record;
    }
    if (record.number) return record.number;
    if (args.action !== 'snapshot') return '';

    const card = contactInfo(panel);
    record.cardHeading = card ? card.heading : null;
    if (!card) record.previousCard = null;
    const now = performance.now();
    const opening = record.startedAt !== 0 && now - record.startedAt < CONTACT_WINDOW_MS;
    const wantedLabel = tidy(label);
    // The first panel seen while the lookup's own click is opening is the one it opened; once
    // that panel is gone (closed by the user or by WhatsApp) it is nothing of the lookup's.
    if (record.opened && (!card || card.heading !== record.opened.heading)) record.opened = null;
    if (opening && card && !record.opened) record.opened = { heading: card.heading, until: record.startedAt + CONTACT_WINDOW_MS };
    if (
      card &&
      card.number &&
      card.heading !== record.previousCard &&
      card.textNodes.some((node) => tidy(node.data) === wantedLabel)
    ) {
      record.number = card.number;
      if (opening || (record.opened && record.opened.heading === card.heading)) closeOpenedCard(record, card);
      return card.number;
    }
    // A panel the lookup opened and that gave no number in its window is closed again,
    // so that it neither stays for good nor blocks the next chat.
    if (card && record.opened && record.opened.heading === card.heading && now >= record.opened.until) {
      closeOpenedCard(record, card);
    }
    if (
      (jid || args.resolveContactNumber === true) &&
      !card &&
      record.startedAt === 0 &&
      now >= record.retryAfter &&
      contactTrigger &&
      header.contains(contactTrigger) &&
      visible(contactTrigger)
    ) {
      record.startedAt = now || 1;
      click(contactTrigger);
    }
    return '';
  }

