// Helpers shared by the assist script tests: run the scripts the way the shell does
// (trimmed text + "(" + JSON + ")", returned as JSON text, no user gesture) and open
// fixture pages at WhatsApp Web's origin.

import { cdpEvaluate, loadScript, openPage, WHATSAPP_ORIGIN } from './support/browser.mjs';

export const PAGE_URL = `${WHATSAPP_ORIGIN}/`;

const scripts = new Map();
function script(name) {
  if (!scripts.has(name)) scripts.set(name, loadScript(name).trim());
  return scripts.get(name);
}

// The nine-member object the command always sends.
export function assistArgument(members = {}) {
  return {
    action: 'snapshot',
    key: '',
    id: '',
    text: '',
    items: [],
    file: null,
    observeAudio: false,
    resolveContactNumber: true,
    language: 'zh',
    ...members,
  };
}

// The native side reads results with a strict JSON reader, which refuses what Node's JSON.parse
// lets through: a lone surrogate, raw or as an escape (JSON.stringify writes one as \udXXX).
// Results are read here with the same strictness, so such a fault fails in these tests too.
export function parseStrictJson(text) {
  if (!text.isWellFormed()) throw new SyntaxError('result text holds a lone surrogate');
  let high = -1; // end of a high-surrogate escape still waiting for its low half
  for (const escape of text.matchAll(/\\(?:u([0-9a-fA-F]{4})|[^u])/g)) {
    const unit = escape[1] === undefined ? -1 : parseInt(escape[1], 16);
    const isLow = unit >= 0xdc00 && unit <= 0xdfff;
    if (high >= 0) {
      if (escape.index !== high || !isLow) throw new SyntaxError(`lone surrogate escape before offset ${high}`);
      high = -1;
    } else if (unit >= 0xd800 && unit <= 0xdbff) {
      high = escape.index + escape[0].length;
    } else if (isLow) {
      throw new SyntaxError(`lone surrogate escape at offset ${escape.index}`);
    }
  }
  if (high >= 0) throw new SyntaxError(`lone surrogate escape before offset ${high}`);
  return JSON.parse(text);
}

async function evaluateScript(page, name, argument, { strict = true } = {}) {
  const text = await cdpEvaluate(page, `JSON.stringify(${script(name)}(${JSON.stringify(argument)}))`);
  return strict ? parseStrictJson(text) : JSON.parse(text);
}

export function assist(page, members) {
  return evaluateScript(page, 'assist.js', assistArgument(members));
}

// For a page whose own texts hold lone surrogates: the script hands them on as they are.
export function snapshotKeepingLoneSurrogates(page, members = {}) {
  return evaluateScript(page, 'assist.js', assistArgument({ action: 'snapshot', ...members }), { strict: false });
}

export function status(page, { key = '', id = '', text = '' } = {}) {
  return evaluateScript(page, 'status.js', { key, id, text });
}

export function snapshot(page, members = {}) {
  return assist(page, { action: 'snapshot', ...members });
}

// Reads a page value without granting user activation.
export function read(page, expression) {
  return cdpEvaluate(page, `JSON.stringify(${expression})`).then((text) => (text === undefined ? undefined : JSON.parse(text)));
}

export function openWhatsApp(browser, html, { url = PAGE_URL, clock, routes = {}, viewport } = {}) {
  return openPage(browser, {
    url,
    clock,
    contextOptions: viewport ? { viewport } : {},
    routes: { [url]: { body: html }, ...routes },
  });
}

// Opens html at WhatsApp Web's origin, runs fn(page) and closes the context.
export async function withPage(browser, html, fn, options) {
  const { context, page } = await openWhatsApp(browser, html, options);
  try {
    return await fn(page);
  } finally {
    await context.close();
  }
}

// FNV-1a 32 over the first UTF-16 code unit of each code point, base 36.
export function referenceSignature(text) {
  let hash = 0x811c9dc5n;
  for (const character of text) {
    hash ^= BigInt(character.charCodeAt(0));
    hash = (hash * 0x01000193n) % 0x100000000n;
  }
  return hash.toString(36);
}
