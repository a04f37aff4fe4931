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

