// The scripts the Windows host injects into every document of the WebView2 runtime, run in headless Chromium, the
// engine of that runtime. kavora-webview2-host composes them with the shell's own code and answers the bridge's
// requests with its real bridge (key check, access table, reply text). window.chrome.webview is a stand-in that
// carries the texts between the page and that program the way the runtime does: postMessage(string) reaches the
// host with the address of the document that sent it, and the host's PostWebMessageAsString(reply) arrives in the
// top-level document as a "message" event whose data is the reply text.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import readline from 'node:readline';

import { launchChromium, sleep, until } from '../chromium.mjs';

const hostProgram = process.env.KAVORA_WEBVIEW2_HOST;
assert.ok(hostProgram, 'KAVORA_WEBVIEW2_HOST must be set (run the test through ctest)');

// The probe facility's page script: hands the entry's invoke to the tests.
const probeFacility = '(invoke) => { window.probeInvoke = invoke; }';

// kavora-webview2-host: the scripts as the Windows host injects them, and its bridges (one request at a time, as
// the host's main thread takes them).
class Host {
  async start() {
    this.process = spawn(hostProgram, ['--probe-facility', probeFacility], { stdio: ['pipe', 'pipe', 'inherit'] });
    this.lines = readline.createInterface({ input: this.process.stdout })[Symbol.asyncIterator]();
    const first = await this.lines.next();
    assert.ok(!first.done, 'kavora-webview2-host printed no scripts');
    ({ localOrigin: this.origin, product: this.product, probe: this.probe } = JSON.parse(first.value));
    this.queue = Promise.resolve();
  }

  // The reply text the host posts back for a request text from `pageUrl`, or null when it drops the request.
  ask(app, request, pageUrl) {
    const asked = this.queue.then(async () => {
      this.process.stdin.write(JSON.stringify({ app, request, pageUrl }) + '\n');
      const line = await this.lines.next();
      assert.ok(!line.done, 'kavora-webview2-host ended');
      return JSON.parse(line.value).reply;
    });
    this.queue = asked.catch(() => {});
    return asked;
  }

  stop() {
    this.process?.stdin.end();
  }
}

// window.chrome.webview as the runtime gives it to every document, installed ahead of the injected scripts. What it
// uses is taken now, so that a page script cannot come between it and the host: the messages go out through the
// console (the runtime's own channel is not a page object either), and __kavoraDeliver, which cannot be replaced,
// dispatches what the host posts.
function installWebView() {
  const debug = console.debug, apply = Reflect.apply;
  const dispatch = EventTarget.prototype.dispatchEvent, Message = MessageEvent;
  const webview = new EventTarget();
  webview.postMessage = (message) => {
    // The runtime sends anything else as JSON, which the host's TryGetWebMessageAsString refuses.
    if (typeof message === 'string') debug('kavora-webview ' + location.href + '\n' + message);
  };
  if (!window.chrome) window.chrome = {};
  window.chrome.webview = webview;
  Object.defineProperty(window, '__kavoraDeliver', {
    value: (data) => { apply(dispatch, webview, [new Message('message', { data })]); },
  });
}

const pages = {
  '/index.html': `<!doctype html><title>A</title>
    <script>
      window.rejections = [];
      addEventListener('unhandledrejection', (event) => rejections.push(event.reason));
    </script>
    <a id="blank" target="_blank" href="/b.html?blank"><span id="inner">child of a new-window link</span></a>
    <a id="upper" target="_BLANK" href="/b.html?upper">upper case</a>
    <a id="noHref" target="_blank">no address</a>
    <a id="named" target="other" href="/b.html?named">named target</a>
    <a id="plain" href="/b.html?plain">plain</a>`,
  '/b.html': '<!doctype html><title>B</title>',
  '/framed.html': '<!doctype html><title>F</title><iframe id="frame" src="/frame.html"></iframe>',
  '/frame.html': '<!doctype html><title>in a frame</title><a id="blank" target="_blank" href="/b.html?frame">new window</a>',
};

let host, browser;

before(async () => {
  host = new Host();
  await host.start();
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  host?.stop();
});

// A window on `path` of the local origin with the scripts of `app` ('product' or 'probe') injected after the stand-in
// and `ahead` (a script that runs before them, or nothing). With `holdReplies` the host's replies wait for
// release(order). Returns the page, every message the host received ({ url, text, reply }), the documents loaded and
// the other windows opened.
async function openWindow(t, { app = 'product', path = '/index.html', ahead, holdReplies = false } = {}) {
  const context = await browser.newContext();
  t.after(() => context.close());
  const received = [], loaded = [], opened = [], held = [];
  await context.route('**/*', (route) => route.abort('blockedbyclient'));
  await context.route(`${host.origin}/**`, (route) => {
    const url = new URL(route.request().url());
    if (route.request().isNavigationRequest()) loaded.push(url.pathname + url.search);
    const body = pages[url.pathname];
    return body ? route.fulfill({ contentType: 'text/html', body }) : route.fulfill({ status: 404, body: '' });
  });
  await context.addInitScript(installWebView);
  if (ahead) await context.addInitScript(ahead);
  for (const content of host[app]) await context.addInitScript({ content });

  const page = await context.newPage();
  context.on('page', (other) => opened.push(other));
  const cdp = await context.newCDPSession(page);
  const deliver = (data) => cdp.send('Runtime.evaluate', { expression: `__kavoraDeliver(${JSON.stringify(data)})` });
  page.on('console', async (message) => {
    const text = message.text();
    if (!text.startsWith('kavora-webview ')) return;
    const newline = text.indexOf('\n');
    const entry = { url: text.slice(15, newline), text: text.slice(newline + 1) };
    received.push(entry);
    entry.reply = await host.ask(app, entry.text, entry.url);
    if (entry.reply === null) return;
    if (holdReplies) held.push(entry.reply);
    else await deliver(entry.reply);
  });
  const release = async (order) => {
    for (const index of order) await deliver(held[index]);
  };
  const response = await page.goto(host.origin + path);
  assert.equal(response.status(), 200);
  return { page, received, loaded, opened, deliver, release };
}

const keyOf = (requestText) => JSON.parse(requestText).key;

// A page script that replaces JSON.stringify, JSON.parse and Object.prototype.toJSON with versions that keep, as text
// in window.seen, what they are handed and the source of every function on the stack that V8's stack-trace API
// gives them, then do what the originals do. window.report() returns all of it.
function replaceJson() {
  const seen = (window.seen ??= []);
  const stringify = JSON.stringify, parse = JSON.parse, handed = [];
  const text = (value) => {
    try {
      return typeof value === 'string' ? value : stringify(value) ?? `${value}`;
    } catch {
      return `${value}`;
    }
  };
  const functionsOnStack = () => {
    const saved = Error.prepareStackTrace;
    Error.prepareStackTrace = (_, frames) => frames;
    const frames = new Error().stack;
    Error.prepareStackTrace = saved;
    for (const frame of frames) if (frame.getFunction()) seen.push(`${frame.getFunction()}`);
  };
  JSON.stringify = function (...args) {
    seen.push(...args.map(text));
    functionsOnStack();
    return stringify.apply(this, args);
  };
  JSON.parse = function (...args) {
    seen.push(...args.map(text));
    return parse.apply(this, args);
  };
  Object.defineProperty(Object.prototype, 'toJSON', {
    configurable: true,
    writable: true,
    value: function () {
      handed.push(this);
      functionsOnStack();
      return this;
    },
  });
  window.report = () => {
    delete Object.prototype.toJSON;
    return [...seen, ...handed.map(text)];
  };
}

// A page script that replaces what the bridge's channel uses (chrome.webview's postMessage and addEventListener,
// Function.prototype.bind, String, Promise) with versions that keep what they are handed in window.seen.
// window.forge(text) posts a text to the host as any page script may.
function replaceChannel() {
  const seen = (window.seen ??= []);
  const webview = window.chrome.webview, post = webview.postMessage, listen = webview.addEventListener;
  const bind = Function.prototype.bind, NativeString = String, NativePromise = Promise;
  const keep = (...values) => seen.push(...values.map((value) => NativeString(value)));
  window.forge = (text) => post.call(webview, text);
  webview.postMessage = function (...args) {
    keep(...args);
    return post.apply(this, args);
  };
  webview.addEventListener = function (...args) {
    keep(...args);
    return listen.apply(this, args);
  };
  Function.prototype.bind = function (...args) {
    keep(this, ...args);
    return bind.apply(this, args);
  };
  const ReplacedString = function (...args) {
    keep(...args);
    return NativeString(...args);
  };
  Object.setPrototypeOf(ReplacedString, NativeString);
  ReplacedString.prototype = NativeString.prototype;
  window.String = ReplacedString;
  window.Promise = class extends NativePromise {
    constructor(executor) {
      keep(executor);
      super(executor);
    }
  };
}

pages['/hostile.html'] = `<!doctype html><title>H</title>
  <script>
    window.rejections = [];
    addEventListener('unhandledrejection', (event) => rejections.push(event.reason));
    (${replaceJson})();
    (${replaceChannel})();
  </script>
  <a id="plain" href="/b.html?plain">plain</a>`;

const refusal = 'Command opener.open_url not allowed by ACL';

describe('bridge entry over chrome.webview', () => {
  test('a request goes out with its id, and the host\u2019s reply settles its promise', async (t) => {
    const { page, received } = await openWindow(t, { app: 'probe' });
    // [what, command and arguments as page code, the request's cmd and args, the promise's outcome]
    const calls = [
      ['an answer', `'probe.echo', { text: 'a "quoted"\\u2028line \\u00e9', list: [1, null, true] }`,
       ['probe.echo', { text: 'a "quoted"\u2028line \u00e9', list: [1, null, true] }],
       { resolved: { text: 'a "quoted"\u2028line \u00e9', list: [1, null, true] } }],
      ['no arguments', `'probe.echo'`, ['probe.echo', {}], { resolved: {} }],
      ['a string argument', `'probe.echo', 'plain'`, ['probe.echo', 'plain'], { resolved: 'plain' }],
      ['arguments JSON cannot hold', `'probe.echo', () => 1`, ['probe.echo', null], { resolved: null }],
      ['a command that is not a string', `{ toString: () => 'probe.echo' }, [2]`, ['probe.echo', [2]],
       { resolved: [2] }],
      ['the facility fails', `'probe.fail', { message: 'disk "D:" is full \\u00e9' }`,
       ['probe.fail', { message: 'disk "D:" is full \u00e9' }], { rejected: 'disk "D:" is full \u00e9' }],
      ['a command the access table refuses', `'probe.secret'`, ['probe.secret', {}],
       { rejected: 'Command probe.secret not allowed by ACL' }],
      ['a command of no facility', `'nodot'`, ['nodot', {}], { rejected: 'Command nodot not found' }],
    ];
    for (const [index, [what, call, [cmd, args], outcome]] of calls.entries()) {
      const settled = await page.evaluate(`probeInvoke(${call}).then((resolved) => ({ resolved }),
                                                                      (rejected) => ({ rejected }))`);
      assert.deepEqual(settled, outcome, what);
      const { key, ...request } = JSON.parse(received[index].text);
      assert.match(key, /^[0-9a-f]{64}$/, what);
      assert.deepEqual(request, { id: index + 1, cmd, args }, what);
      assert.equal(JSON.parse(received[index].reply).id, index + 1, what);
    }
    assert.equal(new Set(received.map(({ text }) => keyOf(text))).size, 1, 'one key for the document');
  });

  test('replies settle their own requests in the order they come; other messages change nothing', async (t) => {
    const { page, received, deliver, release } = await openWindow(t, { app: 'probe', holdReplies: true });
    await page.evaluate(() => {
      window.settled = [];
      for (const n of [1, 2]) probeInvoke('probe.echo', { n }).then((value) => settled.push(value));
    });
    await until(() => received.filter((entry) => entry.reply).length === 2, 'both replies');
    // Not replies of the host's: a text that is no JSON, a reply to no request, and an object shaped like a reply to
    // the first request (the runtime's PostWebMessageAsJson sends objects).
    await deliver('not json');
    await deliver('{"id":7,"ok":true,"value":"stray"}');
    await deliver({ id: 1, ok: true, value: 'forged' });
    await sleep(200);
    assert.deepEqual(await page.evaluate(() => settled), []);
    await release([1, 0]);
    await until(() => page.evaluate(() => settled.length === 2), 'both promises');
    assert.deepEqual(await page.evaluate(() => settled), [{ n: 2 }, { n: 1 }]);
  });

  test('in the product, a Ctrl+click asks the host to open the link, and its refusal rejects the request',
       async (t) => {
    const { page, received, loaded, opened } = await openWindow(t);
    await page.click('#plain', { modifiers: ['Control'] });
    await until(() => page.evaluate(() => rejections.length), 'the refusal');
    assert.deepEqual(await page.evaluate(() => rejections), [refusal]);
    assert.equal(received.length, 1);
    const { key, ...request } = JSON.parse(received[0].text);
    assert.match(key, /^[0-9a-f]{64}$/);
    assert.deepEqual(request, { id: 1, cmd: 'opener.open_url', args: { url: `${host.origin}/b.html?plain` } });
    assert.equal(received[0].reply, `{"id":1,"ok":false,"error":"${refusal}"}`);
    assert.equal(received[0].url, `${host.origin}/index.html`);
    await sleep(300);
    assert.deepEqual([loaded, opened.length], [['/index.html'], 0], 'the window stays and opens no other');
  });
});

describe('the bridge key', () => {
  // The entry's request gets the real access check's answer, so its key was right; the page never had it.
  async function requestThroughTheEntry(page, received) {
    await page.click('#plain', { modifiers: ['Control'] });
    await until(() => page.evaluate(() => rejections.length), 'the refusal');
    assert.deepEqual(await page.evaluate(() => rejections), [refusal]);
    const request = received.find(({ text }) => text.includes('opener.open_url'));
    assert.equal(JSON.parse(request.reply).error, refusal, 'the host took the entry\u2019s request');
    return keyOf(request.text);
  }

  test('a page that replaced JSON, toJSON and what the channel uses never sees it, and its own requests are dropped',
       async (t) => {
    const { page, received } = await openWindow(t, { path: '/hostile.html' });
    const key = await requestThroughTheEntry(page, received);
    const seen = await page.evaluate(() => report());
    assert.ok(seen.length > 0, 'the replaced functions were called');
    assert.ok(!seen.some((text) => text.includes(key)), 'the key reached a function of the page');

    // Requests the page makes itself, with whatever keys it has.
    const candidates = [...new Set(seen.join(' ').match(/[0-9a-f]{64}/g) ?? [])];
    const forged = [
      { id: 1, cmd: 'opener.open_url', args: { url: 'https://example.org/' } },
      { id: 2, key: 'f'.repeat(64), cmd: 'opener.open_url', args: {} },
      ...candidates.map((candidate, i) => ({ id: 3 + i, key: candidate, cmd: 'opener.open_url', args: {} })),
    ].map((request) => JSON.stringify(request));
    const before = received.length;
    await page.evaluate((texts) => texts.forEach((text) => forge(text)), forged);
    await until(() => received.length === before + forged.length && received.every((entry) => entry.reply !== undefined),
                'the forged requests');
    assert.deepEqual(received.slice(before).map(({ text, reply }) => [text, reply]),
                     forged.map((text) => [text, null]), 'the host dropped every one');
  });

  test('JSON.stringify and toJSON replaced before the injected scripts ran never see it either', async (t) => {
    const { page, received } = await openWindow(t, { ahead: replaceJson });
    const key = await requestThroughTheEntry(page, received);
    const seen = await page.evaluate(() => report());
    assert.ok(seen.some((text) => text.includes('/b.html?plain')), 'the arguments went through the page\u2019s own');
    assert.ok(!seen.some((text) => text.includes(key)), 'the key reached a function of the page');
  });
});

describe('link targets', () => {
  // [what, what the page or the person does, the document the window then shows (null: it stays)]
  const clicks = [
    ['a click on a link with target _blank', (page) => page.click('#blank'), '/b.html?blank'],
    ['a click on an element inside such a link', (page) => page.click('#inner'), '/b.html?blank'],
    ['target _BLANK (the keyword is case-insensitive)', (page) => page.click('#upper'), '/b.html?upper'],
    ['a Ctrl+click on a _blank link, which is not sent to be opened outside',
     (page) => page.click('#blank', { modifiers: ['Control'] }), '/b.html?blank'],
    ['a _blank link without an address', (page) => page.click('#noHref'), null],
  ];
  // [what, the calls, the document the window then shows]; every call returns null.
  const opens = [
    ['window.open with an absolute URL', `[window.open(location.origin + '/b.html?open')]`, '/b.html?open'],
    ['window.open with a relative URL, a name and features', `[window.open('b.html?relative', 'name', 'width=100')]`,
     '/b.html?relative'],
    ['window.open with a URL object', `[window.open(new URL('/b.html?object', location.href))]`, '/b.html?object'],
    ['window.open without an address',
     '[window.open(), window.open(\'\'), window.open(undefined), window.open(null), window.open(0)]', null],
  ].map(([what, calls, shows]) => [what, async (page) => {
    const returned = await page.evaluate(calls);
    assert.deepEqual(returned, returned.map(() => null), 'window.open returns null');
  }, shows]);
  for (const [what, act, shows] of [...clicks, ...opens]) {
    test(`${what}: ${shows ? `the window loads ${shows}` : 'nothing happens'}, no other window opens`, async (t) => {
      const { page, received, loaded, opened } = await openWindow(t);
      await act(page);
      if (shows) await page.waitForURL(host.origin + shows);
      await sleep(shows ? 200 : 700);
      assert.deepEqual(loaded, ['/index.html', ...(shows ? [shows] : [])]);
      assert.equal(opened.length, 0, 'no other window');
      assert.equal(received.length, 0, 'no bridge request');
    });
  }

  test('a named target is left to the browser: a new window, which the host decides about', async (t) => {
    const { page, loaded, opened } = await openWindow(t);
    await page.click('#named');
    await until(() => opened.length === 1, 'the new window');
    await opened[0].waitForURL(`${host.origin}/b.html?named`);
    assert.deepEqual(loaded.filter((path) => path !== '/b.html?named'), ['/index.html']);
    assert.equal(page.url(), `${host.origin}/index.html`);
  });

  test('in a frame nothing is folded and no request is made: the scripts run in the top-level document only',
       async (t) => {
    const { page, received, loaded, opened } = await openWindow(t, { path: '/framed.html' });
    const frame = page.frameLocator('#frame');
    await frame.locator('#blank').click();
    await until(() => opened.length === 1, 'the new window of the frame\u2019s link');
    await opened[0].waitForURL(`${host.origin}/b.html?frame`);
    const frameWindow = page.frames().find((each) => each.url().endsWith('/frame.html'));
    assert.equal(await frameWindow.evaluate(`window.open('/b.html?frame-open') !== null`), true);
    await until(() => opened.length === 2, 'the new window of the frame\u2019s window.open');
    assert.equal(await page.evaluate(`window.open('/b.html?top')`), null, 'the top-level document has them');
    await page.waitForURL(`${host.origin}/b.html?top`);
    assert.deepEqual(loaded.filter((path) => !['/b.html?frame', '/b.html?frame-open'].includes(path)),
                     ['/framed.html', '/frame.html', '/b.html?top']);
    assert.equal(received.length, 0, 'no bridge request');
  });
});
