  // ---------------------------------------------------------------------------
  // Draft translation and fill.
  //
  // window.__waOwnedTranslations: Map chat key -> { token, value, until? }, insertion
  //   ordered, 60 keys at most.
  // window.__waTranslationGuard: { activeKey, conflict, bound, writing }; conflict is the
  //   pending replacement offer { key, token, previous, next, nonce, until }.
  // ---------------------------------------------------------------------------

  const COMPOSER_SELECTOR = [
    'footer [contenteditable="true"][role="textbox"]',
    'footer [contenteditable="true"][data-tab]',
    '[data-testid="conversation-compose-box-input"][contenteditable="true"]',
  ].join(',');
  const DECORATED_SELECTOR = 'img,[data-lexical-decorator],[contenteditable="false"]';
  const FILL_DECORATED_SELECTOR = 'img,[data-lexical-decorator]';
  const DIALOG_EDITOR_SELECTOR = '[role="dialog"] [contenteditable="true"]';
  const USER_EDIT_EVENTS = ['beforeinput', 'input', 'paste', 'cut', 'drop', 'compositionstart'];
  const OWNED_LIMIT = 60;
  const OWNED_CLEAR_MS = 3000;
  const OFFER_MS = 90000;
  const DRAFT_PREFIXES = ['typing-', 'update-'];

  function findComposer(panel) {
    return panel.querySelector(COMPOSER_SELECTOR);
  }

  // Trailing line feeds go: after a delete of everything WebKitGTK leaves a <br> whose
  // innerText is "\n" (Chromium leaves the composer empty).
  function canonicalDraft(value) {
    return String(value ?? '')
      .replace(/\r\n?/g, '\n')
      .replace(/\u00a0/g, ' ')
      .replace(/[\u200b\u200e\u200f\ufeff]/g, '')
      .replace(/\n+$/, '');
  }

  function composerText(composer) {
    return canonicalDraft(composer.innerText || composer.textContent);
  }

  function ownedTranslations() {
    if (!(window.__waOwnedTranslations instanceof Map)) window.__waOwnedTranslations = new Map();
    return window.__waOwnedTranslations;
  }

  function splitDraftToken(id) {
    let rest = id;
    let prefix = '';
    for (const candidate of DRAFT_PREFIXES) {
      if (rest.startsWith(candidate)) {
        prefix = candidate;
        rest = rest.slice(candidate.length);
        break;
      }
    }
    const [token, approval = ''] = rest.split('~');
    return { prefix, token, approval };
  }

  function randomNonce() {
    if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
    const bytes = crypto.getRandomValues(new Uint8Array(16));
    bytes[6] = (bytes[6] & 0x0f) | 0x40;
    bytes[8] = (bytes[8] & 0x3f) | 0x80;
    const hex = Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
    return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
  }

  function translationGuard() {
    let guard = window.__waTranslationGuard;
    if (!guard) {
      guard = { activeKey: '', conflict: null, bound: false, writing: false };
      window.__waTranslationGuard = guard;
    }
    return guard;
  }

  // Only a real edit by the user counts: trusted, not our own write, in a composer. Both
  // engines mark the input events of document.execCommand as trusted (WebKitGTK fires a
  // trusted beforeinput for it too, Chromium none), so only `writing` tells our write apart.
  // WebKitGTK's insertText of a text with line breaks fires input events "insertText",
  // "insertParagraph", "insertText" after a single beforeinput; all of them run inside the
  // command, while `writing` is set.
  function onUserEdit(event) {
    const guard = window.__waTranslationGuard;
    if (!event.isTrusted || !guard || guard.writing) return;
    const target = event.target;
    const element = target instanceof Element ? target : target && target.parentElement;
    if (!element || !element.closest(COMPOSER_SELECTOR)) return;
    if (event.type === 'input' && !event.inputType) return;
    ownedTranslations().delete(guard.activeKey);
    guard.conflict = null;
  }

  function installUserEditListener(guard) {
    if (guard.bound) return;
    for (const type of USER_EDIT_EVENTS) document.addEventListener(type, onUserEdit, true);
    guard.bound = true;
  }

  function selectContents(element) {
    const range = document.createRange();
    range.selectNodeContents(element);
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
  }

  function translateDraft(chat) {
    const key = args.key;
    const id = typeof args.id === 'string' ? args.id : '';
    if (!chat.jid || key !== chat.chatKey || !id) return { status: 'chat-changed' };

    const composer = findComposer(chat.panel);
    if (
      !composer ||
      !composer.isConnected ||
      composer.getClientRects().length === 0 ||
      document.querySelector(DIALOG_EDITOR_SELECTOR)
    ) {
      return { status: 'no-composer' };
    }
    const text = typeof args.text === 'string' ? args.text : '';
    const previous = composerText(composer);
    const next = canonicalDraft(text);

    const { prefix, token, approval } = splitDraftToken(id);
    if (!token) return { status: 'unavailable' };
    const restoreFocus = prefix === 'typing-';

    const guard = translationGuard();
    guard.activeKey = key;
    installUserEditListener(guard);

    const owned = ownedTranslations();
    const now = Date.now();
    const entry = owned.get(key);
    const isOwned = Boolean(
      entry && entry.token === token && entry.value === previous && (entry.until === undefined || entry.until > now),
    );
    const offer = guard.conflict;
    const approved = Boolean(
      approval &&
        offer &&
        offer.nonce === approval &&
        offer.key === key &&
        offer.token === token &&
        offer.previous === previous &&
        offer.next === next &&
        offer.until > now,
    );
    guard.conflict = null;

    if (composer.querySelector(DECORATED_SELECTOR)) return { status: 'draft-exists' };
    if (approval && !approved) return { status: 'draft-changed' };
    if (previous !== '' && !isOwned && !approved) {
      const nonce = randomNonce();
      guard.conflict = { key, token, previous, next, nonce, until: now + OFFER_MS };
      return { status: 'draft-exists', replacementId: nonce };
    }
    if (next === '' && previous === '') return { status: 'cleared' };
    if (isOwned && next === previous) return { status: 'filled' };

    composer.focus({ preventScroll: true });
    if (
      !composer.isConnected ||
      findComposer(chat.panel) !== composer ||
      composerText(composer) !== previous ||
      composer.querySelector(DECORATED_SELECTOR)
    ) {
      return { status: 'draft-changed' };
    }

    selectContents(composer);
    let succeeded = false;
    guard.writing = true;
    try {
      succeeded = next === '' ? document.execCommand('delete') : document.execCommand('insertText', false, text);
    } catch (error) {
      succeeded = false;
    } finally {
      guard.writing = false;
    }

    const after = findComposer(chat.panel);
    const written = after ? composerText(after) : null;
    if (written === next || (succeeded && !written && next !== '')) {
      owned.delete(key);
      if (owned.size >= OWNED_LIMIT) owned.delete(owned.keys().next().value);
      if (next !== '') owned.set(key, { token, value: next });
      else if (isOwned) owned.set(key, { token, value: previous, until: Date.now() + OWNED_CLEAR_MS });
    }
    if (written !== next) return { status: 'unavailable', restoreFocus };
    return { status: next === '' ? 'cleared' : 'filled', restoreFocus };
  }

  function fill(chat) {
    if (!chat.jid) return { status: 'no-composer' };
    const composer = findComposer(chat.panel);
    if (!composer) return { status: 'no-composer' };
    const existing = (composer.textContent || '').replace(/[\u200b\ufeff]/g, '').trim();
    if (existing || composer.querySelector(FILL_DECORATED_SELECTOR)) return { status: 'draft-exists' };
    composer.focus();
    selectContents(composer);
    const text = typeof args.text === 'string' ? args.text : '';
    let succeeded = false;
    try {
      succeeded = document.execCommand('insertText', false, text);
    } catch (error) {
      succeeded = false;
    }
    return { status: succeeded ? 'filled' : 'unavailable' };
  }
