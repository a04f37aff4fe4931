// Shared harness for the page-script tests (node:test + playwright-core + Debian's chromium).
//
// API (kept stable; other test files import it):
//
//   ERP_ORIGIN, WHATSAPP_ORIGIN, VERSION
//       The default build values: "https://erp.quorin.example", "https://web.whatsapp.com", "0.1.21".
//
//   chromiumPath() -> string
//       $CHROMIUM_PATH if set, else the full path of the first executable `chromium` on PATH.
//
//   launchBrowser(options?) -> Promise<Browser>
//       Headless chromium with the flags the script tests use. `options` is merged into
//       playwright's launch options (e.g. { slowMo }); `args` given there are appended.
//
//   withBrowser() -> { browser }
//       Registers node:test before/after hooks in the calling scope (file or describe) that launch
//       one browser and close it; read `.browser` inside the tests.
//
//   loadScript(name, { erpOrigin, whatsappOrigin }?) -> string
//       Text of scripts/<name> with "@QUORIN_ERP_ORIGIN@" and "@QUORIN_WHATSAPP_ORIGIN@"
//       substituted, as the build does.
//
//   composeCall(scriptText, argument) -> string
//       How the shell runs a stored script: trimmed text + "(" + JSON.stringify(argument) + ");".
//
//   openPage(browser, { url, routes, clock, initScripts, contextOptions, waitUntil }) -> { context, page }
//       New context; every request is answered from `routes` (absolute URL -> response or
//       function(request) -> response, response = { body, contentType?, status?, headers? }),
//       anything else gets 404, so nothing reaches the network. `initScripts` (string or array)
//       go to context.addInitScript (they run in every frame, before the page's scripts).
//       `clock` ({ time }) installs page.clock and pauses at `time` before navigating.
//       Navigates to `url` unless it is omitted.
//
//   htmlPage(body, head?) -> string
//       A minimal UTF-8 HTML5 document around `body`.
//
//   cdpEvaluate(page, expression, { awaitPromise = true }?) -> Promise<value>
//       Evaluates in the page's top frame through CDP Runtime.evaluate (returnByValue, no user
//       gesture) — the way the shell evaluates scripts. Throws an Error whose message is the
//       exception's text (for a thrown/rejected non-Error value: that value as a string); the
//       raw CDP exceptionDetails are on `error.exceptionDetails`. Prefer it over page.evaluate,
//       which grants user activation for the rest of the page's life.
//
//   fixtureText(relPath) -> string
//       Text of tests/fixtures/<relPath>.

import { accessSync, constants, readFileSync } from 'node:fs';
import { delimiter, dirname, extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

export const ERP_ORIGIN = 'https://erp.quorin.example';
export const WHATSAPP_ORIGIN = 'https://web.whatsapp.com';
export const VERSION = '0.1.21';

const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');

const CHROMIUM_ARGS = [
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export function chromiumPath() {
  if (process.env.CHROMIUM_PATH) return process.env.CHROMIUM_PATH;
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    if (!dir) continue;
    const candidate = join(dir, 'chromium');
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // not in this directory
    }
  }
  throw new Error('chromium not found on PATH (set CHROMIUM_PATH)');
}

export async function launchBrowser(options = {}) {
  const { args = [], ...rest } = options;
  return chromium.launch({
    headless: true,
    ...rest,
    executablePath: chromiumPath(),
    args: [...CHROMIUM_ARGS, ...args],
  });
}

export function withBrowser() {
  const handle = { browser: null };
  before(async () => {
    handle.browser = await launchBrowser();
  });
  after(async () => {
    await handle.browser?.close();
  });
  return handle;
}

// The assist script is composed by the build from scripts/assist/; tests read the composed text the
// binary carries (QUORIN_BUILD_DIR, default build/). The single-file scripts come from scripts/.
const composedScripts = new Set(['assist.js']);
export function scriptPath(name) {
  return composedScripts.has(name)
    ? join(process.env.QUORIN_BUILD_DIR || join(repoRoot, 'build'), 'scripts', name)
    : join(repoRoot, 'scripts', name);
}

export function loadScript(name, { erpOrigin = ERP_ORIGIN, whatsappOrigin = WHATSAPP_ORIGIN } = {}) {
  return readFileSync(scriptPath(name), 'utf8')
    .replaceAll('@QUORIN_ERP_ORIGIN@', erpOrigin)
    .replaceAll('@QUORIN_WHATSAPP_ORIGIN@', whatsappOrigin);
}

export function composeCall(scriptText, argument) {
  return `${scriptText.trim()}(${JSON.stringify(argument)});`;
}

export function fixtureText(relPath) {
  return readFileSync(join(repoRoot, 'tests', 'fixtures', relPath), 'utf8');
}

export function htmlPage(body, head = '') {
  return `<!doctype html><html><head><meta charset="utf-8">${head}</head><body>${body}</body></html>`;
}

const CONTENT_TYPES = {
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.json': 'application/json',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.mp3': 'audio/mpeg',
  '.ogg': 'audio/ogg',
  '.mp4': 'video/mp4',
};

function guessContentType(url) {
  return CONTENT_TYPES[extname(new URL(url).pathname)] ?? 'text/html; charset=utf-8';
}

export async function openPage(browser, options = {}) {
  const {
    url,
    routes = {},
    clock,
    initScripts = [],
    contextOptions = {},
    waitUntil = 'load',
  } = options;
  const context = await browser.newContext(contextOptions);
  await context.route('**/*', async (route) => {
    const request = route.request();
    const entry = routes[request.url()];
    const response = typeof entry === 'function' ? await entry(request) : entry;
    if (!response) {
      await route.fulfill({ status: 404, contentType: 'text/plain', body: 'not found' });
      return;
    }
    await route.fulfill({
      status: response.status ?? 200,
      contentType: response.contentType ?? guessContentType(request.url()),
      headers: response.headers,
      body: response.body ?? '',
    });
  });
  for (const script of [initScripts].flat()) await context.addInitScript(script);
  const page = await context.newPage();
  if (clock) {
    // Installed a little earlier than asked: the installed clock runs until it is paused, and
    // pausing at a time it has already passed fails (seen on a loaded machine).
    await page.clock.install({ time: new Date(clock.time).getTime() - 10_000 });
    await page.clock.pauseAt(clock.time);
  }
  if (url !== undefined) await page.goto(url, { waitUntil });
  return { context, page };
}

const cdpSessions = new WeakMap();

async function cdpSession(page) {
  let session = cdpSessions.get(page);
  if (!session) {
    session = page.context().newCDPSession(page);
    cdpSessions.set(page, session);
  }
  return session;
}

export async function cdpEvaluate(page, expression, { awaitPromise = true } = {}) {
  const session = await cdpSession(page);
  const { result, exceptionDetails } = await session.send('Runtime.evaluate', {
    expression,
    returnByValue: true,
    awaitPromise,
    userGesture: false,
  });
  if (exceptionDetails) {
    const thrown = exceptionDetails.exception;
    const message =
      thrown?.description ??
      (thrown && 'value' in thrown ? String(thrown.value) : exceptionDetails.text);
    const error = new Error(message);
    error.exceptionDetails = exceptionDetails;
    throw error;
  }
  return result.value;
}
