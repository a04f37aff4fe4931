  // ---------------------------------------------------------------------------
  // Shared routines.
  // ---------------------------------------------------------------------------

  function tidy(value) {
    return String(value ?? '').replace(DIRECTION_MARKS, '').trim();
  }

  function phoneNumber(value) {
    const text = tidy(value);
    if (!PHONE_TEXT.test(text)) return '';
    const digits = text.replace(/[^0-9]/g, '');
    if (digits.length < 7 || digits.length > 15 || digits[0] === '0') return '';
    return digits;
  }

  // FNV-1a, 32 bits; each code point contributes its first UTF-16 code unit.
  // The low half of a surrogate pair is skipped; a lone surrogate counts as itself.
  function signature(value) {
    const text = String(value);
    const length = text.length;
    let hash = 0x811c9dc5;
    for (let at = 0; at < length; at += 1) {
      const unit = text.charCodeAt(at);
      hash = Math.imul(hash ^ unit, 0x01000193);
      if (unit >= 0xd800 && unit <= 0xdbff && at + 1 < length) {
        const next = text.charCodeAt(at + 1);
        if (next >= 0xdc00 && next <= 0xdfff) at += 1;
      }
    }
    return (hash >>> 0).toString(36);
  }

  function visible(element) {
    return Boolean(
      element &&
        element.getClientRects().length > 0 &&
        !element.closest('[aria-hidden="true"],[hidden]'),
    );
  }

  // The sign-in and sign-out checks ignore the `hidden` attribute on purpose.
  function shownForSignIn(element) {
    return element.getClientRects().length > 0 && !element.closest('[aria-hidden="true"]');
  }

  function anyShownForSignIn(selector) {
    for (const element of document.querySelectorAll(selector)) {
      if (shownForSignIn(element)) return true;
    }
    return false;
  }

  // `noteFree` is the caller's knowledge that the element holds no translation note.
  function sourceText(element, formatted = true, noteFree = false) {
    if (noteFree || !queryFirst(element, noteSelector)) {
      const rendered = formatted ? element.innerText : '';
      return (rendered || element.textContent || '').trim();
    }
    const copy = element.cloneNode(true);
    for (const note of copy.querySelectorAll(noteSelector)) note.remove();
    return (copy.textContent || '').trim();
  }

  function findQuote(element) {
    const marker = queryFirst(element, quoteSelector);
    if (!marker) return null;
    const box = marker.closest(QUOTE_BOX_SELECTOR);
    if (box && box !== element && element.contains(box)) return box;
    return marker;
  }

  // Texts of the elements (all inside root) that are not nested in another listed
  // element, one per line.
  function readElements(root, elements, noteFree) {
    if (elements.length === 0) return '';
    if (elements.length === 1) return sourceText(elements[0], true, noteFree);
    const listed = new Set(elements);
    const texts = [];
    for (const element of elements) {
      let nested = false;
      for (let up = element.parentElement; up && up !== root; up = up.parentElement) {
        if (listed.has(up)) {
          nested = true;
          break;
        }
      }
      if (nested) continue;
      const text = sourceText(element, true, noteFree);
      if (text) texts.push(text);
    }
    return texts.join('\n');
  }

  // Whether element lies inside one of the containers (all under root) or inside an
  // element above root that matches selector; `rootInside` is root.closest(selector).
  function insideAny(element, containers, rootInside) {
    return Boolean(rootInside) || containers.some((container) => container.contains(element));
  }

  // `noteless` is the caller's knowledge that no translation note lies in, around or
  // above element.
  function readParts(element, quote, noteless = false) {
    const notes = noteless ? NO_ELEMENTS : queryAll(element, noteSelector);
    const inNote = noteless ? null : element.closest(noteSelector);
    const noteFree = notes.length === 0 && !inNote;
    const outside = (candidate) =>
      (noteFree || !insideAny(candidate, notes, inNote)) &&
      !(quote && (quote.contains(candidate) || candidate.contains(quote)));

    const bodies = [];
    const bodyCandidates = queryAll(element, bodySelector);
    if (bodyCandidates.length) {
      const excluded = queryAll(element, TEXT_EXCLUDED_SELECTOR);
      const inExcluded = element.closest(TEXT_EXCLUDED_SELECTOR);
      for (const candidate of bodyCandidates) {
        if (outside(candidate) && !insideAny(candidate, excluded, inExcluded)) bodies.push(candidate);
      }
    }
    let text = readElements(element, bodies, noteFree);
    if (!text) {
      const spans = [];
      for (const candidate of element.querySelectorAll(TEXT_FALLBACK_SELECTOR)) {
        if (outside(candidate)) spans.push(candidate);
      }
      text = readElements(element, spans, noteFree);
    }

    let quoted = '';
    if (quote && !quote.matches(viewOnceSelector) && !queryFirst(quote, viewOnceSelector)) {
      const parts = [];
      for (const candidate of quote.querySelectorAll(QUOTED_TEXT_SELECTOR)) {
        if (noteless || !candidate.closest(noteSelector)) parts.push(candidate);
      }
      quoted = readElements(quote, parts, noteFree);
      if (!quoted) {
        let last = null;
        for (const candidate of quote.querySelectorAll(QUOTED_FALLBACK_SELECTOR)) {
          if ((noteless || !candidate.closest(noteSelector)) && !candidate.querySelector('[dir]')) last = candidate;
        }
        quoted = last ? sourceText(last, true, noteFree) : '';
      }
    }
    return { text, quoted };
  }

  function ownElement(row, selector) {
    const elements = queryAll(row.node, selector);
    const { quote } = row;
    for (let at = 0; at < elements.length; at += 1) {
      if (!quote || !quote.contains(elements[at])) return elements[at];
    }
    return null;
  }

  function wireRow(element) {
    const wireId = element.getAttribute('data-id') || element.getAttribute('data-message-id') || '';
    const match = WIRE_ID.exec(wireId);
    if (!match) return null;
    return { node: element, inbound: match[1] === 'false', jid: match[2], id: match[3], quote: null };
  }

  function click(element) {
    element.click();
  }

