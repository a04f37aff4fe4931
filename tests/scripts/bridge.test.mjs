// The page bridge in a real browser: installed like the shell does it (an init script that runs
// before the page's own scripts), with a recording stand-in for the shell's call function.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test, before, after } from 'node:test';
import { runInNewContext } from 'node:vm';
import {
  ERP_ORIGIN,
  VERSION,
  cdpEvaluate,
  composeCall,
  htmlPage,
  loadScript,
  openPage,
  withBrowser,
} from './support/browser.mjs';

const GLOBALS = ['__QUORIN_DESKTOP_VERSION__', '__QUORIN_SAVED_LOGINS__', '__QUORIN_WHATSAPP_NATIVE__'];
const OTHER_ORIGIN = 'https://other.example';

// Records every call (name, argument count, serialised arguments) and answers through
// window.__ipcReply, which a test may replace; the last promise handed out is kept so that tests
// can check the bridge returns it as is.
const IPC_STUB = `
(() => {
  window.__ipcCalls = [];
  window.__ipcReply = (command) => Promise.resolve({ echo: command });
  window.__QUORIN_IPC__ = {
    invoke(command, args) {
      window.__ipcCalls.push({ command, argc: arguments.length, args: JSON.stringify(args) });
      return (window.__ipcLast = window.__ipcReply(command, args));
    },
  };
})();
`;

function bridgeInit(version = VERSION) {
  return `${IPC_STUB}\n${composeCall(loadScript('bridge.js'), version)}`;
}

// Each page records, from its own first script, whether the bridge was already there.
const page = htmlPage('<p>page</p>', '<script>window.__seenAtParse = typeof __QUORIN_WHATSAPP_NATIVE__;</script>');

const ERP_PATHS = ['/', '/login', '/login/', '/Login', '/change-password', '/change-password/', '/whatsapp'];
const routes = {};
for (const path of ERP_PATHS) routes[ERP_ORIGIN + path] = { body: page };
routes[`${ERP_ORIGIN}/framed`] = {
  body: htmlPage(`<iframe id="same" src="${ERP_ORIGIN}/login"></iframe><iframe id="cross" src="${OTHER_ORIGIN}/login"></iframe>`),
};
for (const origin of [OTHER_ORIGIN, 'http://erp.quorin.example', 'https://erp.quorin.example:8443', 'https://x.erp.quorin.example']) {
  routes[`${origin}/login`] = { body: page };
}

const browserHandle = withBrowser();

async function openBridged(url, version) {
  return openPage(browserHandle.browser, { url, routes, initScripts: bridgeInit(version) });
}

describe('bridge text', () => {
  const raw = readFileSync(new URL('../../scripts/bridge.js', import.meta.url), 'utf8');

  test('is one parenthesised function expression of one parameter, with one line end', () => {
    assert.ok(raw.endsWith(')\n') && !raw.endsWith('\n\n'), 'ends with ")" and a single line end');
    assert.ok(raw.trim().startsWith('(('), 'starts with the parenthesised function');
    const fn = runInNewContext(raw.trim());
    assert.equal(typeof fn, 'function');
    assert.equal(fn.length, 1);
  });

  test('leaves the ERP origin to the build', () => {
    assert.ok(raw.includes('"@QUORIN_ERP_ORIGIN@"'));
    assert.ok(!raw.includes('erp.quorin.example'));
  });
});

describe('globals on ERP pages', () => {
  let context;
  let tab;
  before(async () => {
    ({ context, page: tab } = await openBridged(`${ERP_ORIGIN}/login`));
  });
  after(() => context.close());

  test('defines the three globals before the page runs, with frozen APIs', async () => {
    const report = await cdpEvaluate(tab, `({
      seenAtParse: window.__seenAtParse,
      version: __QUORIN_DESKTOP_VERSION__,
      versionType: typeof __QUORIN_DESKTOP_VERSION__,
      saved: Object.getOwnPropertyNames(__QUORIN_SAVED_LOGINS__),
      savedFrozen: Object.isFrozen(__QUORIN_SAVED_LOGINS__),
      whatsapp: Object.getOwnPropertyNames(__QUORIN_WHATSAPP_NATIVE__),
      whatsappFrozen: Object.isFrozen(__QUORIN_WHATSAPP_NATIVE__),
    })`);
    assert.deepEqual(report, {
      seenAtParse: 'object',
      version: '0.1.21',
      versionType: 'string',
      saved: ['list', 'read', 'write', 'remove'],
      savedFrozen: true,
      whatsapp: ['bind', 'layout', 'assist'],
      whatsappFrozen: true,
    });
  });

  test('property shapes: hidden, permanent, read-only', async () => {
    const shapes = await cdpEvaluate(tab, `Object.fromEntries(${JSON.stringify(GLOBALS)}.map((name) => {
      const d = Object.getOwnPropertyDescriptor(window, name);
      return [name, {
        own: d !== undefined,
        enumerable: d.enumerable,
        configurable: d.configurable,
        writable: d.writable,
        getter: typeof d.get,
        setter: typeof d.set,
      }];
    }))`);
    const data = { own: true, enumerable: false, configurable: false, writable: false, getter: 'undefined', setter: 'undefined' };
    assert.deepEqual(shapes, {
      __QUORIN_DESKTOP_VERSION__: data,
      __QUORIN_SAVED_LOGINS__: { own: true, enumerable: false, configurable: false, getter: 'function', setter: 'undefined' },
      __QUORIN_WHATSAPP_NATIVE__: data,
    });
    const listed = await cdpEvaluate(tab, `Object.keys(window).filter((k) => k.startsWith('__QUORIN_') && k !== '__QUORIN_IPC__')`);
    assert.deepEqual(listed, []);
  });

  test('delete, assignment and redefinition leave every global as it was', async () => {
    const outcome = await cdpEvaluate(tab, `${JSON.stringify(GLOBALS)}.map((name) => {
      const before = window[name];
      const deleted = delete window[name];
      window[name] = 'replaced';
      let strict = 'no error';
      try { (function () { 'use strict'; window[name] = 'replaced'; })(); } catch (e) { strict = e.constructor.name; }
      let redefine = 'no error';
      try { Object.defineProperty(window, name, { value: 'replaced' }); } catch (e) { redefine = e.constructor.name; }
      return { name, deleted, unchanged: window[name] === before && before !== undefined, strict, redefine };
    })`);
    for (const { name, ...rest } of outcome) {
      assert.deepEqual(rest, { deleted: false, unchanged: true, strict: 'TypeError', redefine: 'TypeError' }, name);
    }
  });

  test('the saved-login API follows in-page route changes and stays one object', async () => {
    const seen = await cdpEvaluate(tab, `(() => {
      const first = __QUORIN_SAVED_LOGINS__;
      const steps = [first === __QUORIN_SAVED_LOGINS__];
      history.pushState({}, '', '/whatsapp');
      steps.push(__QUORIN_SAVED_LOGINS__ === undefined);
      history.replaceState({}, '', '/change-password?next=1#top');
      steps.push(__QUORIN_SAVED_LOGINS__ === first);
      history.pushState({}, '', '/login/');
      steps.push(__QUORIN_SAVED_LOGINS__ === undefined);
      return steps;
    })()`);
    assert.deepEqual(seen, [true, true, true, true]);
  });
});

describe('saved-login API by path', () => {
  const cases = [
    ['/login', true],
    ['/change-password', true],
    ['/login/', false],
    ['/Login', false],
    ['/', false],
    ['/change-password/', false],
    ['/whatsapp', false],
  ];
  let context;
  let tab;
  before(async () => {
    ({ context, page: tab } = await openBridged(undefined));
  });
  after(() => context.close());

  for (const [path, present] of cases) {
    test(`${path} → ${present ? 'API' : 'undefined'}`, async () => {
      await tab.goto(ERP_ORIGIN + path);
      const got = await cdpEvaluate(tab, `({
        type: typeof __QUORIN_SAVED_LOGINS__,
        same: __QUORIN_SAVED_LOGINS__ === __QUORIN_SAVED_LOGINS__,
        whatsapp: typeof __QUORIN_WHATSAPP_NATIVE__,
      })`);
      assert.deepEqual(got, { type: present ? 'object' : 'undefined', same: true, whatsapp: 'object' });
    });
  }
});

describe('pages and frames that get nothing', () => {
  let context;
  let tab;
  before(async () => {
    ({ context, page: tab } = await openBridged(undefined));
  });
  after(() => context.close());

  const presentExpr = `${JSON.stringify(GLOBALS)}.filter((name) => Object.getOwnPropertyNames(window).includes(name))`;

  for (const origin of [OTHER_ORIGIN, 'http://erp.quorin.example', 'https://erp.quorin.example:8443', 'https://x.erp.quorin.example']) {
    test(`top-level page on ${origin}`, async () => {
      await tab.goto(`${origin}/login`);
      // The stand-in call function is there, so only the bridge's own guard keeps the globals out.
      assert.equal(await cdpEvaluate(tab, 'typeof window.__QUORIN_IPC__'), 'object');
      assert.deepEqual(await cdpEvaluate(tab, presentExpr), []);
    });
  }

  test('frames of an ERP page, on the ERP origin and on another', async () => {
    await tab.goto(`${ERP_ORIGIN}/framed`);
    assert.deepEqual(await cdpEvaluate(tab, presentExpr), GLOBALS);
    for (const id of ['same', 'cross']) {
      const frame = await (await tab.$(`#${id}`)).contentFrame();
      const got = await frame.evaluate(`({ ipc: typeof window.__QUORIN_IPC__, present: ${presentExpr} })`);
      assert.deepEqual(got, { ipc: 'object', present: [] }, id);
    }
  });
});

describe('calls to the shell', () => {
  let context;
  let tab;
  let userAgent;
  before(async () => {
    ({ context, page: tab } = await openBridged(`${ERP_ORIGIN}/login`));
    userAgent = await cdpEvaluate(tab, 'navigator.userAgent');
  });
  after(() => context.close());

  // Runs `call` (with S = saved-login API, W = WhatsApp API) and returns what reached the shell,
  // plus whether the page got the shell's promise itself.
  function sent(call) {
    return cdpEvaluate(tab, `(async () => {
      const S = __QUORIN_SAVED_LOGINS__, W = __QUORIN_WHATSAPP_NATIVE__;
      window.__ipcCalls = [];
      const promise = ${call};
      const samePromise = promise === window.__ipcLast;
      const value = await promise;
      return { calls: window.__ipcCalls, samePromise, value };
    })()`);
  }

  const cases = [
    ['S.list()', 'saved_logins', 1, undefined],
    ['S.read()', 'saved_login_read', 2, '{}'],
    ['S.read("a@b.example")', 'saved_login_read', 2, '{"email":"a@b.example"}'],
    ['S.write("a@b.example", "pw")', 'saved_login_write', 2, '{"email":"a@b.example","password":"pw"}'],
    ['S.remove("a@b.example")', 'saved_login_remove', 2, '{"email":"a@b.example"}'],
    ['W.bind("t-1")', 'whatsapp_bind', 2, '{"ticket":"t-1"}'],
    ['W.assist("x", { action: "y", k: 1 })', 'whatsapp_assist', 2, '{"action":"x","k":1}'],
    ['W.assist("x", { k: 1, action: "y" })', 'whatsapp_assist', 2, '{"k":1,"action":"x"}'],
    ['W.assist("status")', 'whatsapp_assist', 2, '{"action":"status"}'],
    ['W.assist("x", Object.create({ inherited: 1 }, { own: { value: 2, enumerable: true }, hidden: { value: 3 } }))',
      'whatsapp_assist', 2, '{"own":2,"action":"x"}'],
  ];
  for (const [call, command, argc, args] of cases) {
    test(call, async () => {
      const { calls, samePromise, value } = await sent(call);
      assert.deepEqual(calls, [args === undefined ? { command, argc } : { command, argc, args }]);
      assert.equal(samePromise, true);
      assert.deepEqual(value, { echo: command });
    });
  }

  const layoutCases = [
    ['W.layout({ action: "show", x: 1, userAgent: "page-made" })', { action: 'show', x: 1 }],
    ['W.layout()', {}],
    ['W.layout(null)', {}],
  ];
  for (const [call, rest] of layoutCases) {
    test(`${call} carries the browser's userAgent`, async () => {
      const { calls } = await sent(call);
      assert.equal(calls.length, 1);
      assert.equal(calls[0].command, 'whatsapp_view');
      assert.equal(calls[0].argc, 2);
      assert.deepEqual(JSON.parse(calls[0].args), { ...rest, userAgent });
      assert.ok(calls[0].args.endsWith(`"userAgent":${JSON.stringify(userAgent)}}`));
    });
  }

  test('a rejection reaches the page unchanged', async () => {
    const message = 'Command saved_logins not allowed by ACL';
    const got = await cdpEvaluate(tab, `(async () => {
      window.__ipcReply = () => Promise.reject(${JSON.stringify(message)});
      try {
        return await __QUORIN_SAVED_LOGINS__.list().then(() => 'resolved', (e) => ({ type: typeof e, e }));
      } finally {
        window.__ipcReply = (command) => Promise.resolve({ echo: command });
      }
    })()`);
    assert.deepEqual(got, { type: 'string', e: message });
  });

  test('the shell function is looked up at each call', async () => {
    const got = await cdpEvaluate(tab, `(async () => {
      const original = window.__QUORIN_IPC__;
      const later = [];
      window.__ipcCalls = [];
      window.__QUORIN_IPC__ = { invoke: (command, args) => (later.push(command), Promise.resolve('later')) };
      try {
        const value = await __QUORIN_WHATSAPP_NATIVE__.bind('t');
        return { value, later, earlier: window.__ipcCalls.length };
      } finally {
        window.__QUORIN_IPC__ = original;
      }
    })()`);
    assert.deepEqual(got, { value: 'later', later: ['whatsapp_bind'], earlier: 0 });
  });
});

test('the version global is the argument as given', async () => {
  const { context, page: tab } = await openBridged(`${ERP_ORIGIN}/`, '1.2.3-rc.1');
  try {
    assert.equal(await cdpEvaluate(tab, '__QUORIN_DESKTOP_VERSION__'), '1.2.3-rc.1');
  } finally {
    await context.close();
  }
});
