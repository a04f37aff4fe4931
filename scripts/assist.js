(function (args) {
  'use strict';

  // ---------------------------------------------------------------------------
  // Vocabulary: WhatsApp Web's selectors and labels, used verbatim.
  // ---------------------------------------------------------------------------

  const WHATSAPP_ORIGIN = "@QUORIN_WHATSAPP_ORIGIN@";

  const footerSelector = [
    'footer [contenteditable="true"]',
    '[contenteditable="true"][aria-placeholder="输入消息"]',
    '[contenteditable="true"][aria-placeholder="Type a message"]',
  ].join(',');
  const voicePlaySelectors = [
    '[aria-label="播放语音消息"]',
    '[aria-label="暂停语音消息"]',
    '[aria-label="Play voice message" i]',
    '[aria-label="Pause voice message" i]',
    '[data-icon="audio-play"]',
    '[data-icon="audio-pause"]',
    '[data-icon="ptt-play"]',
    '[data-icon="ptt-pause"]',
    '[data-testid="ptt-play"]',
    '[data-testid="audio-play"]',
  ];
  const voicePlaySelector = voicePlaySelectors.join(',');
  const voiceSelector = voicePlaySelectors
    .concat(['audio', '[aria-label="语音留言进度滑块"]', '[data-testid="audio-player"]'])
    .join(',');
  const videoPlaySelector = [
    '[aria-label="播放视频"]',
    '[aria-label="Play video" i]',
    '[data-testid="video-play"]',
    '[data-icon="video-play"]',
    '[data-testid="video-thumb"]',
    '[data-testid="video-thumbnail"]',
    '[data-testid="video-content"]',
    '[data-testid="video-msg"]',
    'video',
  ].join(',');
  const videoSelector = videoPlaySelector;
  const viewOnceSelector = [
    '[data-icon*="view-once"]',
    '[data-testid*="view-once"]',
    '[aria-label*="仅限查看一次"]',
  ].join(',');
  const quoteSelector = [
    '[data-testid="quoted-message"]',
    '[data-testid="quoted-message-container"]',
    '[data-testid="quoted-msg"]',
    '[aria-label^="引用的消息"]',
    '[aria-label="引用消息"]',
    '[aria-label^="Quoted message" i]',
  ].join(',');
  const bodySelector = [
    '[data-testid="msg-text"]',
    '[data-testid="message-text"]',
    '[data-testid="media-caption"]',
    '.selectable-text',
  ].join(',');
  const noteSelector = '[data-velmar-translation]';

  const PANEL_SELECTOR = '#main, [data-testid="conversation-panel-wrapper"]';
  const PANEL_PROBE_SELECTOR = '[role="row"],.message-in,.message-out';
  const WIRE_ID_SELECTOR = '[data-id],[data-message-id]';
  const CANDIDATE_SELECTOR = '.message-in,.message-out,[role="row"]';
  const MESSAGE_SIDE_SELECTOR = '.message-in,.message-out';
  const LABEL_ELEMENT_SELECTOR = 'span[title], [data-testid="conversation-info-header-chat-title"]';
  const CONTACT_BUTTON_SELECTOR = [
    '[aria-label^="联系人信息"]',
    '[aria-label^="聯絡人資訊"]',
    '[aria-label^="Contact info" i]',
    '[title="联系人信息"]',
    '[title="聯絡人資訊"]',
    '[title="Contact info" i]',
  ].join(',');
  const CONTACT_BUTTON_PREFIX = /^(?:联系人信息|聯絡人資訊|contact information|contact info)\s*/i;
  const BUTTON_SELECTOR = 'button,[role="button"]';
  const QUOTE_BOX_SELECTOR = '[data-testid="quoted-message-container"],[role="button"],button';
  const TEXT_EXCLUDED_SELECTOR = '[data-testid="link-preview"],[data-testid="quoted-message-author"]';
  const TEXT_FALLBACK_SELECTOR =
    '[data-pre-plain-text] span[dir],.copyable-text[dir], [data-testid="msg-container"] span[dir="auto"]';
  const QUOTED_TEXT_SELECTOR =
    '[data-testid="quoted-message-text"],[data-testid="quoted-msg-text"],.selectable-text,.copyable-text';
  const QUOTED_FALLBACK_SELECTOR = 'span[dir],div[dir]';

  const QR_SELECTOR = '[data-ref] canvas,[data-testid="qrcode"],canvas[aria-label*="qr" i]';
  const CHAT_LIST_SELECTOR = '#pane-side,[aria-label="聊天列表"],[aria-label="Chat list" i]';
  const SETTINGS_SELECTOR = '[aria-label="设置"],[aria-label="設定"],[aria-label="Settings" i]';
  const PROFILE_SELECTOR = '[aria-label="个人主页"],[aria-label="個人檔案"],[aria-label="Profile" i]';
  const PHONE_LINK_SELECTOR = 'button,[role="button"],a';
  const PHONE_LINK_LABELS = [
    '使用手机号码登录',
    '使用电话号码登录',
    '通过手机号码登录',
    '用電話號碼登入',
    'Link with phone number',
    'Log in with phone number',
  ];

  const CONTROL_SELECTOR =
    'button,[role="button"],[role="menuitem"],[role="menuitemradio"],[role="tab"],[tabindex]';
  const CONTROL_EXCLUDED_SELECTOR = '#main,[data-testid="conversation-panel-wrapper"],[role="dialog"]';
  const LOGOUT_NAMES = ['退出', '退出登录', '退出登入', '登出', 'Log out'];
  const MENU_NAMES = ['菜单', '更多选项', 'Menu', 'More options'];
  const SETTINGS_NAMES = ['设置', '設定', 'Settings'];
  const LOGOUT_TICK_MS = 100;
  const LOGOUT_SETTINGS_AFTER_MS = 450;
  const LOGOUT_GIVE_UP_MS = 2300;

  const ANCHOR_SELECTOR = '.message-in,.message-out,[data-testid="msg-container"],[data-pre-plain-text]';
  const CHAT_SELECTION_SELECTOR = '#pane-side [aria-selected="true"],#pane-side [aria-current="true"]';
  const CARD_HEADING_SELECTOR = 'h1,h2,h3,[role="heading"]';
  const CARD_HEADINGS = ['联系人信息', '联系人资料', '聯絡人資訊', '聯絡人資料', 'Contact info', 'Contact information'];
  const CARD_CLOSE_NAMES = ['关闭', '關閉', 'Close'];
  const CARD_PHONE_SECTIONS = [
    '状态和电话号码',
    '状态与电话号码',
    '狀態和電話號碼',
    '關於和電話號碼',
    '關於與電話號碼',
    '电话号码',
    '電話號碼',
    'About and phone number',
    'Phone number',
  ];
  const CONTACT_WINDOW_MS = 4500;

  const RECEIPT_ICON_SELECTOR = '[data-icon="msg-check"],[data-icon="msg-dblcheck"],[data-icon="msg-dblcheck-ack"]';
  const RECEIPT_TEXT =
    /^(?:(?:上午|下午|早上|中午|晚上|凌晨)?\s*\d{1,2}:\d{2}\s*(?:AM|PM)?\s+)?(?:已发送|已送达|已读|已讀|已傳送|Sent|Delivered|Read)$/i;
  const RECEIPT_WAIT_MS = 120000;

  const WIRE_ID =
    /^(true|false)_([0-9-]{5,42}(?::[0-9]+)?@(?:c\.us|s\.whatsapp\.net|lid|hosted|hosted\.lid|g\.us|broadcast|newsletter))_([A-Za-z0-9_.=+/-]{8,180})(?=_|$)/;
  const PHONE_JID = /^([1-9][0-9]{6,14})(?::[0-9]+)?@(?:c\.us|s\.whatsapp\.net|hosted)$/;
  const PRIVATE_JID = /^[0-9]+(?::[0-9]+)?@(?:lid|hosted\.lid)$/;
  const PHONE_TEXT = /^\+[0-9\s().\-\u2010-\u2015\u2212]+$/;
  const DIRECTION_MARKS = /[\u200E\u200F\u202A-\u202E\u2066-\u2069]/g;
  const LABEL_REDUCTION = /[\s:：\u200E\u200F\u202A-\u202E]/g;
  const OUTBOUND_LABEL = /^(?:你|You)[:：]/;
  const OUTBOUND_SENDER = /^\s*\[[^\]]+\]\s*(?:你|You)[:：]/;

  const LABEL_LIMIT = 160;
  const VIDEO_PLACEHOLDER = '[视频]';

  // ---------------------------------------------------------------------------
  // Element index.
  //
  // The snapshot asks every row for its elements of several selector sets. Native
  // matching of a long selector list costs the same per element whether asked per row
  // or for the whole panel, so each node is queried once with a short prefilter (every
  // selector of the sets needs one of these attributes, tags or classes) and the sets are
  // matched in script against the attributes read once per element. The index is only
  // valid while the page does not change except by removals (removed elements are
  // skipped through isConnected); the prelude and the snapshot use it, everything else
  // queries the DOM directly.
  // ---------------------------------------------------------------------------

  const SIMPLE_SELECTOR =
    /^([a-z][a-z0-9-]*)?(?:\.([A-Za-z_][\w-]*))?(?:\[([a-z][a-z0-9-]*)(?:([\^*]?=)"([^"\\]*)"(\s+i)?)?\])?$/;

  function asciiLower(value) {
    return value.replace(/[A-Z]+/g, (letters) => letters.toLowerCase());
  }

  function compileSelector(selector) {
    const match = SIMPLE_SELECTOR.exec(selector.trim());
    if (!match || !(match[1] || match[2] || match[3])) return null;
    const [, tag, className, attribute, operator, rawValue, insensitive] = match;
    const value = insensitive ? asciiLower(rawValue) : rawValue;
    return {
      key: attribute ? `[${attribute}]` : className ? `.${className}` : tag,
      // `keyed` is what the key gives for the element: the attribute's value, or
      // whether the class or tag is there.
      test(element, keyed) {
        if (tag && element.localName !== tag) return false;
        if (className && !element.classList.contains(className)) return false;
        if (!attribute) return true;
        let actual = keyed;
        if (!operator) return true;
        if (insensitive) actual = asciiLower(actual);
        if (operator === '=') return actual === value;
        if (value === '') return false;
        return operator === '^=' ? actual.startsWith(value) : actual.includes(value);
      },
    };
  }

  function compileSets(selectors) {
    const sets = [];
    for (const selector of selectors) {
      const parts = selector.split(',').map(compileSelector);
      if (parts.every(Boolean)) sets.push({ selector, parts });
    }
    return sets;
  }

  const INDEXED_SETS = compileSets([
    ...new Set([
      voiceSelector,
      videoSelector,
      viewOnceSelector,
      quoteSelector,
      bodySelector,
      noteSelector,
      TEXT_EXCLUDED_SELECTOR,
    ]),
  ]);

  let elementIndex = null;
  const NO_ELEMENTS = [];

  function createElementIndex(sets) {
    const bySelector = new Map(sets.map((set, position) => [set.selector, position]));
    // Tests grouped by prefilter key, so an element is only tested against the
    // selectors whose attribute, class or tag it has.
    const byKey = new Map();
    sets.forEach((set, position) => {
      for (const part of set.parts) {
        if (!byKey.has(part.key)) byKey.set(part.key, []);
        byKey.get(part.key).push({ bit: 1 << position, part });
      }
    });
    const attributeKeys = new Map();
    const classKeys = [];
    const tagKeys = new Map();
    for (const [key, tests] of byKey) {
      if (key[0] === '[') attributeKeys.set(key.slice(1, -1), tests);
      else if (key[0] === '.') classKeys.push([key.slice(1), tests]);
      else tagKeys.set(key, tests);
    }
    const prefilter = [...byKey.keys()].join(',');
    // Per node: the prefiltered elements under it, their set masks, the union of the
    // masks, and the per-set lists made on first use.
    const contents = new Map();
    const classes = new Map();
    const NOTHING = [];
    let changed = false;

    function apply(tests, element, keyed, mask) {
      for (let at = 0; at < tests.length; at += 1) {
        const { bit, part } = tests[at];
        if (!(mask & bit) && part.test(element, keyed)) mask |= bit;
      }
      return mask;
    }

    // One attribute-name read per element, then only the keys it has.
    function classify(element) {
      let mask = 0;
      const names = element.getAttributeNames();
      for (let at = 0; at < names.length; at += 1) {
        const name = names[at];
        const tests = attributeKeys.get(name);
        if (tests) mask = apply(tests, element, element.getAttribute(name), mask);
        if (name === 'class') {
          for (const [className, classTests] of classKeys) {
            if (element.classList.contains(className)) mask = apply(classTests, element, true, mask);
          }
        }
      }
      const tagTests = tagKeys.get(element.localName);
      if (tagTests) mask = apply(tagTests, element, true, mask);
      return mask;
    }

    function contentsOf(node) {
      let entry = contents.get(node);
      if (entry === undefined) {
        const found = node.querySelectorAll(prefilter);
        const count = found.length;
        const elements = new Array(count);
        const masks = new Array(count);
        let union = 0;
        for (let at = 0; at < count; at += 1) {
          const element = found[at];
          let mask = classes.get(element);
          if (mask === undefined) {
            mask = classify(element);
            classes.set(element, mask);
          }
          elements[at] = element;
          masks[at] = mask;
          union |= mask;
        }
        entry = { elements, masks, union, lists: null };
        contents.set(node, entry);
      }
      return entry;
    }

    return {
      // Elements under node matching selector, in document order (not to be modified);
      // null for a selector outside the index.
      all(node, selector) {
        const position = bySelector.get(selector);
        if (position === undefined) return null;
        const entry = contentsOf(node);
        const bit = 1 << position;
        if (!(entry.union & bit)) return NOTHING;
        if (!entry.lists) entry.lists = [];
        let list = entry.lists[position];
        if (!list) {
          list = [];
          for (let at = 0; at < entry.masks.length; at += 1) {
            if (entry.masks[at] & bit) list.push(entry.elements[at]);
          }
          entry.lists[position] = list;
        }
        return changed ? list.filter((element) => element.isConnected) : list;
      },
      removed() {
        changed = true;
      },
    };
  }

  function removeElement(element) {
    element.remove();
    if (elementIndex) elementIndex.removed();
  }

  function queryAll(root, selector) {
    const indexed = elementIndex && elementIndex.all(root, selector);
    return indexed || Array.from(root.querySelectorAll(selector));
  }

  function queryFirst(root, selector) {
    if (!elementIndex) return root.querySelector(selector);
    const indexed = elementIndex.all(root, selector);
    return indexed ? indexed[0] || null : root.querySelector(selector);
  }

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

  // ---------------------------------------------------------------------------
  // Sign-in state and sign-out.
  // ---------------------------------------------------------------------------

  function loginStatus() {
    if (anyShownForSignIn(QR_SELECTOR)) {
      delete window.__quorinContactLookup;
      return { status: 'signed-out' };
    }
    if (
      anyShownForSignIn(CHAT_LIST_SELECTOR) ||
      (anyShownForSignIn(SETTINGS_SELECTOR) && anyShownForSignIn(PROFILE_SELECTOR))
    ) {
      return { status: 'signed-in' };
    }
    const phoneLabels = PHONE_LINK_LABELS.map((label) => label.toLowerCase());
    for (const element of document.querySelectorAll(PHONE_LINK_SELECTOR)) {
      if (!shownForSignIn(element) || element.closest('#main')) continue;
      const name = (element.getAttribute('aria-label') || element.textContent || '').trim();
      if (phoneLabels.includes(name.toLowerCase())) {
        delete window.__quorinContactLookup;
        return { status: 'signed-out' };
      }
    }
    return { status: 'checking' };
  }

  function controlName(element) {
    const name = element.getAttribute('aria-label') || element.getAttribute('title') || element.innerText || '';
    return name.replace(/\s+/g, ' ').trim();
  }

  function findControl(root, names) {
    if (!root) return null;
    const wanted = names.map((name) => name.toLowerCase());
    for (const element of root.querySelectorAll(CONTROL_SELECTOR)) {
      if (!shownForSignIn(element) || element.closest(CONTROL_EXCLUDED_SELECTOR)) continue;
      if (wanted.includes(controlName(element).toLowerCase())) return element;
    }
    return null;
  }

  function clickLogoutEntry() {
    const entry = findControl(document, LOGOUT_NAMES);
    if (!entry) return false;
    click(entry);
    window.__velmarLogoutStatus = 'requested';
    return true;
  }

  function logout() {
    if (window.__velmarLogoutStatus === 'opening') return { status: 'opening' };
    if (clickLogoutEntry()) return { status: 'requested' };

    const menu = findControl(document.querySelector('#side'), MENU_NAMES);
    const settings = findControl(document, SETTINGS_NAMES);
    if (!menu && !settings) return { status: 'unavailable' };

    window.__velmarLogoutStatus = 'opening';
    click(menu || settings);
    const startedAt = performance.now();
    let settingsClicked = !menu;
    const timer = setInterval(() => {
      if (clickLogoutEntry()) {
        clearInterval(timer);
        return;
      }
      const elapsed = performance.now() - startedAt;
      if (!settingsClicked && settings && elapsed > LOGOUT_SETTINGS_AFTER_MS) {
        // The menu had no log-out entry: close it and try the settings page.
        settingsClicked = true;
        if (menu.getAttribute('aria-expanded') === 'true') click(menu);
        click(settings);
      }
      if (elapsed > LOGOUT_GIVE_UP_MS) {
        clearInterval(timer);
        window.__velmarLogoutStatus = 'unavailable';
      }
    }, LOGOUT_TICK_MS);
    return { status: 'opening' };
  }

  // ---------------------------------------------------------------------------
  // Voice-note operation status.
  //
  // window.__velmarVoiceAttachment, made by prepare-voice-note:
  //   { key, id, status: "pending" | final status, phase, seconds, until,
  //     cancel?: () => void, detach?: () => void, sentAt?: ms (Date.now),
  //     before?: Set<row id>, accepted?: boolean }
  // ---------------------------------------------------------------------------

  function voiceAttachmentStatus(key, id, text) {
    const operation = window.__velmarVoiceAttachment;
    if (!operation || !id || operation.key !== key || operation.id !== id) return { status: 'chat-changed' };
    if (text === 'cancel' && typeof operation.cancel === 'function') operation.cancel();
    return { status: operation.status, phase: operation.phase, seconds: operation.seconds };
  }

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
    return { header, contactTrigger, label: label.slice(0, LABEL_LIMIT) };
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
    elementIndex = createElementIndex(INDEXED_SETS);
    const index = rowIndex(panel);
    for (const row of wireRows) {
      if (chat.jid && row.jid !== chat.jid) continue;
      row.quote = findQuote(row.node);
      index.addWire(row);
    }
    collectVisibleRows(panel, index, chat);

    chat.rows = index.rows;
    if (index.needsSorting()) {
      const positions = documentPositions(panel);
      chat.rows = index.rows.slice().sort((a, b) => positions.get(a.node) - positions.get(b.node));
    }
    if (args.action !== 'snapshot') elementIndex = null;
    return chat;
  }

  // ---------------------------------------------------------------------------
  // Contact number lookup.
  //
  // window.__quorinContactLookup:
  //   { jid, header, label, anchor, selection, previousCard, retryAfter, startedAt,
  //     number, cardHeading }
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
      record = {
        jid,
        header,
        label,
        anchor,
        selection,
        previousCard: record ? record.cardHeading || null : null,
        retryAfter: record && record.startedAt && !record.number ? record.startedAt + CONTACT_WINDOW_MS : 0,
        startedAt: 0,
        number: '',
        cardHeading: null,
      };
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
    if (
      card &&
      card.number &&
      card.heading !== record.previousCard &&
      card.textNodes.some((node) => tidy(node.data) === wantedLabel)
    ) {
      record.number = card.number;
      if (opening) click(card.close);
      return card.number;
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

  // ---------------------------------------------------------------------------
  // Media: blob URLs and the playback watch.
  // ---------------------------------------------------------------------------

  function safeBlob(url) {
    return typeof url === 'string' && url.startsWith(`blob:${location.origin}/`) ? url : '';
  }

  function playbackWatch() {
    let watch = window.__velmarVoicePlayback;
    if (!watch) {
      watch = { key: '', rows: [], sources: new Map(), videos: new Map(), stop: null, listener: null };
      window.__velmarVoicePlayback = watch;
    }
    if (!watch.videos) watch.videos = new Map();
    return watch;
  }

  function resetPlaybackForChat(chatKey) {
    const watch = playbackWatch();
    if (watch.key === chatKey) return;
    if (typeof watch.stop === 'function') watch.stop();
    watch.key = chatKey;
    watch.rows = [];
    watch.sources = new Map();
    watch.videos = new Map();
  }

  function mediaUrl(row, selector, captured) {
    if (ownElement(row, viewOnceSelector)) return '';
    const media = ownElement(row, selector);
    const url = media ? safeBlob(media.currentSrc) || safeBlob(media.src) : '';
    if (url) return url;
    const watch = window.__velmarVoicePlayback;
    return safeBlob(watch && watch[captured] ? watch[captured].get(row.id) : '');
  }

  function safeAudio(row) {
    return mediaUrl(row, 'audio', 'sources');
  }

  function safeVideo(row) {
    return mediaUrl(row, 'video', 'videos');
  }

  function watchPlayback(rows) {
    const watch = playbackWatch();
    watch.rows = rows;
    installPlaybackListener(watch);
  }

  function stopWatching() {
    const watch = playbackWatch();
    if (typeof watch.stop === 'function') watch.stop();
    if (watch.listener) document.removeEventListener('click', watch.listener, true);
    watch.listener = null;
    watch.rows = [];
    watch.sources = new Map();
    watch.videos = new Map();
  }

  // Not built yet: the click capture that records played blob URLs.
  function installPlaybackListener() {}

  // ---------------------------------------------------------------------------
  // Chat actions not built yet. Each answers undefined, which lets the call go on
  // like an unrecognised action (to the snapshot).
  // ---------------------------------------------------------------------------

  function translateDraft() {
    return undefined;
  }
  function annotate() {
    return undefined;
  }
  function attach() {
    return undefined;
  }
  function prepareVoiceNote() {
    return undefined;
  }
  function fill() {
    return undefined;
  }
  function videoChunk() {
    return undefined;
  }
  function audio() {
    return undefined;
  }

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
    const voiceSentId = voiceReceipt(chat);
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

  // ---------------------------------------------------------------------------
  // Dispatch.
  // ---------------------------------------------------------------------------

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
      elementIndex = null;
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

  return run();
})
