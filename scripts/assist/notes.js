  // ---------------------------------------------------------------------------
  // Translation notes.
  //
  // A note is a div appended inside the message bubble. Every write is guarded by a
  // comparison with what the note already holds, so that a repeated annotate with the
  // same items leaves WhatsApp's message list without a single mutation.
  // ---------------------------------------------------------------------------

  const NOTE_PARTS = ['body', 'quote'];
  const NOTE_LABELS = { quote: '引用译文', voice: '语音原文和译文', plain: '译文' };
  const ORIGINAL_PREFIX = '原文：';
  const SHELL_SELECTOR = '[data-pre-plain-text]';
  const CONTAINER_SELECTOR = '[data-testid="msg-container"]';
  const BUBBLE_SKIP_SELECTOR =
    'button,[role="button"],[role="slider"],[data-testid="audio-player"],[aria-hidden="true"]';
  const TIME_SELECTOR = '[data-testid="msg-meta"],[data-testid="msg-time"],time';
  const VOICE_LAYOUT_ID = 'velmar-voice-layout';
  const VOICE_LAYOUT_RULES = [
    ':is(.message-in,.message-out) > :has([data-velmar-voice="inline"]){min-width:0!important}',
    ':is(div,section):has(> [data-velmar-voice="inline"]){height:auto!important}',
    ':is(div,section):has(> [data-velmar-voice="inline"][data-velmar-layout="row"]){flex-wrap:wrap!important}',
  ];
  const TRANSPARENT_RGBA = /^rgba\(.*,\s*0\)$/;

  function noteCreationStyle(part) {
    return [
      ['box-sizing', 'border-box'],
      ['display', 'block'],
      ['max-width', '100%'],
      ['min-width', '0'],
      ['margin', '5px 0 1px'],
      ['padding', '5px 2px 0'],
      ['border-top', '1px dashed #42767255'],
      ['color', part === 'quote' ? '#3b5851' : '#11655c'],
      ['font', part === 'quote' ? '12px/1.5 system-ui, sans-serif' : '13px/1.5 system-ui, sans-serif'],
      ['white-space', 'pre-wrap'],
      ['overflow-wrap', 'anywhere'],
    ];
  }

  function inlineNoteStyle(layout, inbound) {
    const { painted, bottomTime } = layout;
    let background = 'transparent';
    if (!painted) background = inbound ? 'var(--incoming-background, #fff)' : 'var(--outgoing-background, #d9fdd3)';
    return [
      ['width', '100%'],
      ['max-width', '100%'],
      ['min-width', '0'],
      ['flex', '0 0 auto'],
      ['grid-column', '1 / -1'],
      ['margin', painted ? '3px 0 0' : '0'],
      ['padding', `6px 9px ${bottomTime ? 21 : 7}px`],
      ['border-top', '1px dashed #608c884f'],
      ['border-radius', painted ? '0' : '0 0 8px 8px'],
      ['background', background],
      ['text-align', 'start'],
      ['white-space', 'pre-wrap'],
      ['overflow-wrap', 'anywhere'],
      ['color', 'var(--teal, #11655c)'],
      ['container-type', 'inline-size'],
      ['direction', 'ltr'],
    ];
  }

  // Inline styles read back in the engine's own serialisation ("#608c884f" comes back as an
  // rgba() value, and a shorthand such as "border-top: none" may not read back at all), so a
  // wanted value is compared longhand by longhand in that form: it is set once on a detached
  // element and its longhands are read from there.
  let styleProbe = null;
  const canonicalStyles = new Map();

  // The probe's reading of property: value, as the shorthand's own text (empty when the
  // engine gives none) and its longhands. A value with var() leaves the longhands empty and
  // only the shorthand reads back; "border-top: none" is the reverse.
  function canonicalStyle(property, value) {
    const key = `${property}:${value}`;
    let canonical = canonicalStyles.get(key);
    if (canonical === undefined) {
      if (!styleProbe) styleProbe = document.createElement('div');
      styleProbe.removeAttribute('style');
      styleProbe.style.setProperty(property, value);
      const longhands = [];
      for (let at = 0; at < styleProbe.style.length; at += 1) {
        const name = styleProbe.style.item(at);
        longhands.push([name, styleProbe.style.getPropertyValue(name)]);
      }
      const text = styleProbe.style.getPropertyValue(property);
      canonical = { text, longhands, readable: text !== '' || longhands.some(([, read]) => read !== '') };
      canonicalStyles.set(key, canonical);
    }
    return canonical;
  }

  function hasStyle(element, property, value) {
    const { text, longhands, readable } = canonicalStyle(property, value);
    return (
      readable &&
      element.style.getPropertyValue(property) === text &&
      longhands.every(([name, read]) => element.style.getPropertyValue(name) === read)
    );
  }

  // Later entries win; only properties whose value differs are written.
  function applyStyle(element, declarations) {
    const wanted = new Map(declarations);
    for (const [property, value] of wanted) {
      if (!hasStyle(element, property, value)) element.style.setProperty(property, value);
    }
  }

  function setAttributeIfDifferent(element, name, value) {
    if (element.getAttribute(name) !== value) element.setAttribute(name, value);
  }

  function setTextIfDifferent(element, text) {
    if (element.textContent !== text) element.textContent = text;
  }

  function childWith(element, attribute) {
    for (const child of element.children) {
      if (child.hasAttribute(attribute)) return child;
    }
    return null;
  }

  function firstNote(row, part) {
    for (const note of row.node.querySelectorAll(noteSelector)) {
      if (note.getAttribute('data-velmar-translation') === part) return note;
    }
    return null;
  }

  function itemPart(item) {
    return typeof item.part === 'string' && item.part ? item.part : 'body';
  }

  // An item whose part or source is there but no text cannot say where its note belongs, or
  // which text it translates: it is passed over like one whose source no longer matches.
  function placeableItem(item) {
    return ['part', 'source'].every((field) => item[field] === undefined || typeof item[field] === 'string');
  }

  function optionalText(value) {
    return typeof value === 'string' ? value : '';
  }

  function createNote(part) {
    const note = document.createElement('div');
    note.setAttribute('data-velmar-translation', part);
    note.setAttribute('dir', 'auto');
    applyStyle(note, noteCreationStyle(part));
    if (part === 'quote') {
      const label = document.createElement('strong');
      label.textContent = NOTE_LABELS.quote;
      applyStyle(label, [
        ['display', 'block'],
        ['font-size', '11px'],
      ]);
      note.appendChild(label);
    }
    const value = document.createElement('span');
    value.setAttribute('data-velmar-translation-value', '');
    value.setAttribute('dir', 'auto');
    note.appendChild(value);
    return note;
  }

  function transparentColour(colour) {
    return !colour || colour === 'transparent' || TRANSPARENT_RGBA.test(colour);
  }

  // The box that paints the voice bubble, found from the player upwards.
  function voiceBubble(row, player, fallback) {
    const root = player.closest(MESSAGE_SIDE_SELECTOR) || row.node;
    const playerWidth = player.getBoundingClientRect().width;
    const minimumWidth = Math.max(128, playerWidth - 2);
    let painted = null;
    for (let element = player.parentElement; element && root.contains(element); element = element.parentElement) {
      if (element.matches(BUBBLE_SKIP_SELECTOR)) continue;
      const rect = element.getBoundingClientRect();
      const style = getComputedStyle(element);
      if (rect.width < minimumWidth || rect.height < 28 || style.display === 'contents') continue;
      if (transparentColour(style.backgroundColor)) continue;
      painted = element;
      const rounded = [
        style.borderTopLeftRadius,
        style.borderTopRightRadius,
        style.borderBottomRightRadius,
        style.borderBottomLeftRadius,
      ].some((radius) => parseFloat(radius) > 0);
      if (style.boxShadow !== 'none' || rounded) break;
    }
    const host = painted || fallback;
    const hostStyle = getComputedStyle(host);
    const time = host.querySelector(TIME_SELECTOR);
    return {
      host,
      painted: Boolean(painted),
      horizontal: hostStyle.display.includes('flex') && hostStyle.flexDirection.startsWith('row'),
      bottomTime: Boolean(time) && getComputedStyle(time).position === 'absolute',
    };
  }

  // Host element of a row's note, and the voice layout for a body note in a voice row.
  function notePlacement(row, part) {
    const anchor = ownElement(row, `${voiceSelector},${videoSelector}`) || ownElement(row, bodySelector);
    const shell = anchor ? anchor.closest(SHELL_SELECTOR) || anchor.closest(CONTAINER_SELECTOR) : null;
    const side = row.node.matches(MESSAGE_SIDE_SELECTOR) ? row.node : row.node.querySelector(MESSAGE_SIDE_SELECTOR);
    let bubble = row.node;
    if (shell && row.node.contains(shell)) bubble = shell;
    else if (side && side.firstElementChild) bubble = side.firstElementChild;

    if (part === 'quote') {
      return { host: (row.quote && row.quote.parentElement) || bubble, layout: null };
    }
    const player = ownElement(row, voiceSelector);
    if (!player) return { host: bubble, layout: null };
    const layout = voiceBubble(row, player, bubble);
    return { host: layout.host, layout };
  }

  function ensureVoiceLayoutSheet() {
    if (!document.head || document.getElementById(VOICE_LAYOUT_ID)) return;
    const sheet = document.createElement('style');
    sheet.id = VOICE_LAYOUT_ID;
    sheet.textContent = VOICE_LAYOUT_RULES.join('\n');
    document.head.appendChild(sheet);
  }

  function styleVoice(note, layout, inbound, value, original, translation) {
    setAttributeIfDifferent(note, 'data-velmar-voice', 'inline');
    setAttributeIfDifferent(note, 'data-velmar-layout', layout.horizontal ? 'row' : 'stack');
    applyStyle(note, inlineNoteStyle(layout, inbound));
    ensureVoiceLayoutSheet();
    const valueStyle = [
      ['display', 'block'],
      ['padding-top', '0'],
      ['border-top', 'none'],
    ];
    if (original) {
      setAttributeIfDifferent(original, 'dir', 'auto');
      applyStyle(original, [
        ['color', 'var(--primary-strong, #18262a)'],
        ['font', '14px/1.45 system-ui,sans-serif'],
        ['margin-bottom', '6px'],
      ]);
      if (translation) valueStyle.push(['border-top', '1px dashed #42767255'], ['padding-top', '6px']);
    }
    applyStyle(value, valueStyle);
  }

  function placeNote(row, part, item, language, placement) {
    const { host, layout } = placement;
    let note = firstNote(row, part);
    let value = note ? childWith(note, 'data-velmar-translation-value') : null;
    // A note whose voice form no longer fits the row, or that lost its value element,
    // is made anew.
    if (note && (note.hasAttribute('data-velmar-voice') !== Boolean(layout) || !value)) {
      note.remove();
      note = null;
    }
    if (!note) {
      note = createNote(part);
      value = childWith(note, 'data-velmar-translation-value');
    }
    if (note.parentElement !== host) host.appendChild(note);

    const originalText = optionalText(item.original);
    const translation = optionalText(item.text);
    setAttributeIfDifferent(note, 'data-velmar-language', language);
    setAttributeIfDifferent(note, 'data-velmar-stamp', optionalText(item.stamp));
    setAttributeIfDifferent(note, 'data-velmar-source', optionalText(item.source));
    let label = NOTE_LABELS.plain;
    if (part === 'quote') label = NOTE_LABELS.quote;
    else if (originalText) label = NOTE_LABELS.voice;
    setAttributeIfDifferent(note, 'aria-label', label);
    setTextIfDifferent(value, translation);

    let original = childWith(note, 'data-velmar-original');
    if (originalText) {
      if (!original) {
        original = document.createElement('div');
        original.setAttribute('data-velmar-original', '');
        applyStyle(original, [
          ['color', '#466268'],
          ['margin-bottom', '3px'],
        ]);
        note.insertBefore(original, value);
      }
      setTextIfDifferent(original, ORIGINAL_PREFIX + originalText);
    } else if (original) {
      original.remove();
      original = null;
    }
    if (layout) styleVoice(note, layout, row.inbound, value, original, translation);
  }

  // Everything that needs layout (texts for the source check, the voice bubble's geometry and
  // computed styles) is read for all rows before the first note is written: a read after a
  // write would lay out the whole message list again, once per note.
  function annotate(chat) {
    renewElementIndex();
    const items = args.items;
    const language = args.language === undefined ? 'zh' : args.language;
    const byRow = new Map();
    for (const item of items) {
      if (placeableItem(item)) byRow.set(`${item.id}|${itemPart(item)}`, item);
    }

    const placements = [];
    const removals = [];
    for (const row of chat.rows) {
      let parts = null;
      for (const part of NOTE_PARTS) {
        const item = byRow.get(`${row.id}|${part}`);
        if (!item) {
          if (items.length === 0) {
            const note = firstNote(row, part);
            if (note) removals.push(note);
          }
          continue;
        }
        if (typeof item.source === 'string') {
          if (!parts) parts = readParts(row.node, row.quote);
          if (signature(part === 'quote' ? parts.quoted : parts.text) !== item.source) continue;
        }
        placements.push([row, part, item, notePlacement(row, part)]);
      }
    }
    closeElementIndex();
    for (const note of removals) note.remove();
    for (const [row, part, item, placement] of placements) placeNote(row, part, item, language, placement);
    return { status: 'annotated' };
  }
