// Frame of the assist script: origin check, sign-in state, sign-out, voice-note status.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { fixtureText, htmlPage, withBrowser } from './support/browser.mjs';
import { assist, openWhatsApp, read, status } from './assist-support.mjs';
import { chatPage, messageRow } from '../fixtures/whatsapp/chat.mjs';

const handle = withBrowser();

const CHAT = chatPage({ rows: [messageRow({ wireId: 'false_8613800138000@c.us_3EB0C0FFEE1234567890', text: 'hello' })] });

describe('origin', () => {
  test('every action and the status script answer "unavailable" on another origin', async () => {
    const { context, page } = await openWhatsApp(handle.browser, CHAT, { url: 'https://example.org/' });
    try {
      for (const action of ['login-status', 'logout-status', 'logout', 'snapshot', 'voice-attachment-status', 'fill']) {
        assert.deepEqual(await assist(page, { action }), { status: 'unavailable' }, action);
      }
      assert.deepEqual(await status(page, { key: 'k', id: 'x' }), { status: 'unavailable' });
      assert.equal(await read(page, `window.__fixture.triggerClicks`), 0);
    } finally {
      await context.close();
    }
  });
});

describe('login-status', () => {
  const cases = [
    ['QR code page', fixtureText('whatsapp/signin-qr.html'), 'signed-out'],
    ['phone-number link only', fixtureText('whatsapp/signin-phone-link.html'), 'signed-out'],
    ['still loading', fixtureText('whatsapp/loading.html'), 'checking'],
    ['chat list shown', CHAT, 'signed-in'],
    [
      'settings and profile controls without chat list',
      htmlPage('<div role="button" aria-label="Settings">s</div><div role="button" aria-label="個人檔案">p</div>'),
      'signed-in',
    ],
    ['settings control alone', htmlPage('<div role="button" aria-label="设置">s</div>'), 'checking'],
    [
      'phone-number link inside #main is not the sign-in link',
      htmlPage('<div id="main"><button>Link with phone number</button></div>'),
      'checking',
    ],
  ];
  for (const [name, html, expected] of cases) {
    test(name, async () => {
      const { context, page } = await openWhatsApp(handle.browser, html);
      try {
        assert.deepEqual(await assist(page, { action: 'login-status' }), { status: expected });
      } finally {
        await context.close();
      }
    });
  }

  test('QR code next to a chat list: signed out, and the contact lookup record is deleted', async () => {
    const html = chatPage({ headerExtra: '<div data-testid="qrcode" style="width:50px;height:50px"></div>' });
    const { context, page } = await openWhatsApp(handle.browser, html);
    try {
      await read(page, `(window.__quorinContactLookup = { jid: null, number: '' }, 1)`);
      assert.deepEqual(await assist(page, { action: 'login-status' }), { status: 'signed-out' });
      assert.equal(await read(page, `'__quorinContactLookup' in window`), false);
    } finally {
      await context.close();
    }
  });
});

// A sidebar with a menu control; the menu and the settings page show the entries
// named in `menuItems` and `settingsItems`. Clicks are logged in window.__clicks.
function logoutPage({ menuItems = [], settingsItems = [], openMenu = false, dialog = '' } = {}) {
  const item = (name) => `<div role="menuitem" tabindex="0">${name}</div>`;
  return htmlPage(
    `<div id="side" style="width:300px"><header>` +
      `<div role="button" tabindex="0" aria-label="菜单" aria-expanded="${openMenu}" id="menu">⋮</div>` +
      `<div role="button" tabindex="0" aria-label="设置" id="settings">⚙</div></header>` +
      `<div id="pane-side" style="height:200px"></div></div>` +
      `<div id="menu-list" role="application" ${openMenu ? '' : 'hidden'}>${menuItems.map(item).join('')}</div>` +
      `<div id="settings-page" hidden>${settingsItems.map(item).join('')}</div>${dialog}` +
      `<script>
        window.__clicks = [];
        document.addEventListener('click', (event) => {
          const target = event.target.closest('[role="button"],[role="menuitem"]');
          if (!target) return;
          window.__clicks.push(target.getAttribute('aria-label') || target.textContent);
          if (target.id === 'menu') {
            const open = target.getAttribute('aria-expanded') !== 'true';
            target.setAttribute('aria-expanded', String(open));
            document.getElementById('menu-list').hidden = !open;
          }
          if (target.id === 'settings') document.getElementById('settings-page').hidden = false;
        });
      </script>`,
  );
}

describe('logout', () => {
  async function open(options) {
    return openWhatsApp(handle.browser, logoutPage(options), { clock: { time: new Date('2026-04-18T10:00:00Z') } });
  }

  test('logout-status is "unavailable" before any logout', async () => {
    const { context, page } = await open();
    try {
      assert.deepEqual(await assist(page, { action: 'logout-status' }), { status: 'unavailable' });
    } finally {
      await context.close();
    }
  });

  test('an open menu with its log-out entry: "requested" at once, the menu is not clicked', async () => {
    const { context, page } = await open({ menuItems: ['新建群组', '退出登录'], openMenu: true });
    try {
      assert.deepEqual(await assist(page, { action: 'logout' }), { status: 'requested' });
      assert.deepEqual(await read(page, 'window.__clicks'), ['退出登录']);
      assert.deepEqual(await assist(page, { action: 'logout-status' }), { status: 'requested' });
    } finally {
      await context.close();
    }
  });

  test('menu first, then its entry on the next tick; a second logout meanwhile does nothing', async () => {
    const { context, page } = await open({ menuItems: ['Settings', 'Log out'] });
    try {
      assert.deepEqual(await assist(page, { action: 'logout' }), { status: 'opening' });
      assert.deepEqual(await assist(page, { action: 'logout' }), { status: 'opening' });
      assert.deepEqual(await read(page, 'window.__clicks'), ['菜单']);
      assert.deepEqual(await assist(page, { action: 'logout-status' }), { status: 'opening' });
      await page.clock.runFor(100);
      assert.deepEqual(await read(page, 'window.__clicks'), ['菜单', 'Log out']);
      assert.deepEqual(await assist(page, { action: 'logout-status' }), { status: 'requested' });
      await page.clock.runFor(3000);
      assert.deepEqual(await read(page, 'window.__clicks'), ['菜单', 'Log out']);
    } finally {
      await context.close();
    }
  });

  test('menu without the entry: after 450 ms the menu is closed and settings opened', async () => {
    const { context, page } = await open({ menuItems: ['新建群组'], settingsItems: ['退出'] });
    try {
      assert.deepEqual(await assist(page, { action: 'logout' }), { status: 'opening' });
      await page.clock.runFor(400);
      assert.deepEqual(await read(page, 'window.__clicks'), ['菜单']);
      await page.clock.runFor(100);
      assert.deepEqual(await read(page, 'window.__clicks'), ['菜单', '菜单', '设置']);
      await page.clock.runFor(100);
      assert.deepEqual(await read(page, 'window.__clicks'), ['菜单', '菜单', '设置', '退出']);
      assert.deepEqual(await assist(page, { action: 'logout-status' }), { status: 'requested' });
    } finally {
      await context.close();
    }
  });

  test('an entry inside a dialog is never clicked; the state becomes "unavailable" after 2300 ms', async () => {
    const dialog = '<div role="dialog"><div role="button" tabindex="0">退出登录</div></div>';
    const { context, page } = await open({ dialog });
    try {
      assert.deepEqual(await assist(page, { action: 'logout' }), { status: 'opening' });
      await page.clock.runFor(2200);
      assert.deepEqual(await assist(page, { action: 'logout-status' }), { status: 'opening' });
      await page.clock.runFor(200);
      assert.deepEqual(await assist(page, { action: 'logout-status' }), { status: 'unavailable' });
      assert.deepEqual(await read(page, 'window.__clicks'), ['菜单', '菜单', '设置']);
      // Not "opening" any more: a new logout starts over.
      assert.deepEqual(await assist(page, { action: 'logout' }), { status: 'opening' });
    } finally {
      await context.close();
    }
  });

  test('neither menu nor settings: "unavailable" and the state stays unset', async () => {
    const { context, page } = await openWhatsApp(handle.browser, htmlPage('<div id="side"></div>'));
    try {
      assert.deepEqual(await assist(page, { action: 'logout' }), { status: 'unavailable' });
      assert.equal(await read(page, `'__velmarLogoutStatus' in window`), false);
    } finally {
      await context.close();
    }
  });
});

describe('voice-attachment-status', () => {
  const KEY = '8613800138000@c.us|Alice';
  const install = `(window.__velmarVoiceAttachment = {
      key: ${JSON.stringify(KEY)}, id: 'op-1', status: 'pending', phase: 'recording', seconds: 7, until: 12,
      cancel() { this.status = 'check-recording'; delete this.cancel; window.__cancelled = (window.__cancelled || 0) + 1; },
    }, 1)`;

  for (const [name, run] of [
    ['assist script', (page, members) => assist(page, { action: 'voice-attachment-status', ...members })],
    ['status script', (page, members) => status(page, members)],
  ]) {
    test(`${name}: matching operation, mismatches, cancel`, async () => {
      const { context, page } = await openWhatsApp(handle.browser, CHAT);
      try {
        assert.deepEqual(await run(page, { key: KEY, id: 'op-1' }), { status: 'chat-changed' });
        await read(page, install);
        assert.deepEqual(await run(page, { key: KEY, id: 'op-1' }), { status: 'pending', phase: 'recording', seconds: 7 });
        for (const members of [{ key: KEY, id: '' }, { key: KEY, id: 'op-2' }, { key: 'other|Alice', id: 'op-1' }]) {
          assert.deepEqual(await run(page, { ...members, text: 'cancel' }), { status: 'chat-changed' });
        }
        assert.equal(await read(page, 'window.__cancelled || 0'), 0);
        assert.deepEqual(await run(page, { key: KEY, id: 'op-1', text: 'cancel' }), {
          status: 'check-recording',
          phase: 'recording',
          seconds: 7,
        });
        // Without a cancel function left, cancelling again only reports.
        assert.deepEqual(await run(page, { key: KEY, id: 'op-1', text: 'cancel' }), {
          status: 'check-recording',
          phase: 'recording',
          seconds: 7,
        });
        assert.equal(await read(page, 'window.__cancelled'), 1);
      } finally {
        await context.close();
      }
    });
  }
});
