// The offline page in headless Chromium. The page comes from the real page store (kavora-tool page answers
// every request on the page origin); the service origin is answered by a handler in this file, so nothing
// leaves the machine. Playwright's clock drives the page's timers.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import zlib from 'node:zlib';

import { launchChromium, sleep, until } from '../chromium.mjs';

const tool = process.env.KAVORA_TOOL;
const artifacts = process.env.KAVORA_TEST_ARTIFACTS;
assert.ok(tool && artifacts, 'KAVORA_TOOL and KAVORA_TEST_ARTIFACTS must be set (run the test through ctest)');

const serviceHost = /^serviceHost\t(.*)$/m.exec(execFileSync(tool, ['config']).toString())[1];
const serviceOrigin = `https://${serviceHost}`;
const pageOrigin = 'http://kavora.localhost';  // the page origin as a webview that shows it as http sees it
const pageUrl = `${pageOrigin}/index.html`;
const loadTime = Date.parse('2026-03-02T09:00:00Z');  // the page loads at this instant of the fake clock

const checking = 'Checking\u2026';
const stillNoAnswer = 'Still no answer. Trying again automatically.';
const connected = 'Connected. Loading KAVORA\u2026';

const runTool = promisify(execFile);
// One request on the page origin, answered by the real handler.
async function servePage(route) {
  const { stdout } = await runTool(tool, ['page', '--origin', pageOrigin, '--body', route.request().url()],
                                   { encoding: 'buffer' });
  const newline = stdout.indexOf(0x0a);
  const [status, contentType, length] = stdout.subarray(0, newline).toString().split(' ');
  const body = stdout.subarray(newline + 1);
  assert.equal(body.length, Number(length));
  await route.fulfill({ status: Number(status), contentType, body });
}

// The service origin. `answer` is what the next probes get: 'fail' (connection refused), 'hang' (held until
// released or aborted by the page), or an HTTP status. Navigations are answered with a small page.
class Service {
  constructor() {
    this.answer = 'fail';
    this.probes = [];
    this.navigations = [];
    this.held = [];
  }

  async handle(route) {
    const request = route.request();
    if (request.isNavigationRequest()) {
      this.navigations.push(request.url());
      return route.fulfill({ status: 200, contentType: 'text/html', body: '<title>KAVORA service</title>' });
    }
    this.probes.push(request.url());
    if (this.answer === 'hang') return void this.held.push(route);
    if (this.answer === 'fail') return route.abort('connectionrefused');
    return route.fulfill({ status: this.answer, body: 'service answer' });
  }

  async release(how) {
    for (const route of this.held.splice(0)) {
      await (how === 'fail' ? route.abort('connectionrefused') : route.fulfill({ status: how, body: '' }))
        .catch(() => {});  // the page may have given up on it already
    }
  }
}

let browser;

before(async () => {
  browser = await launchChromium();
  fs.mkdirSync(artifacts, { recursive: true });
});

after(async () => {
  await browser?.close();
});

// Opens the offline page on a paused fake clock; returns the page, the service and every request made.
async function openOfflinePage(t, { colorScheme = 'light', viewport = { width: 1400, height: 900 }, query = '' } = {}) {
  const context = await browser.newContext({ colorScheme, viewport });
  const service = new Service();
  t.after(async () => {
    await service.release('fail');
    await context.close();
  });
  const requests = [];
  context.on('request', (request) => requests.push(request.url()));
  const states = [];  // the status line and the button after every change, until the page is left
  context.on('console', (message) => {
    if (message.text().startsWith('offline-page ')) states.push(JSON.parse(message.text().slice(13)));
  });
  await context.route('**/*', (route) => route.abort('blockedbyclient'));
  await context.route(`${pageOrigin}/**`, servePage);
  await context.route(`${serviceOrigin}/**`, (route) => service.handle(route));
  // Records how the page calls fetch, which the request alone does not show.
  await context.addInitScript(() => {
    const original = window.fetch;
    window.fetchCalls = [];
    window.fetch = function (input, init = {}) {
      window.fetchCalls.push({ url: String(input), mode: init.mode, cache: init.cache, signal: init.signal });
      return original.apply(this, arguments);
    };
    document.addEventListener('DOMContentLoaded', () => {
      const main = document.querySelector('main');
      if (!main) return;
      const status = document.getElementById('status');
      const retry = document.getElementById('retry');
      new MutationObserver(() => console.debug('offline-page ' + JSON.stringify({
        status: status.textContent, tone: status.getAttribute('data-tone'), disabled: retry.disabled,
      }))).observe(main, { subtree: true, childList: true, characterData: true, attributes: true });
    });
  });

  const page = await context.newPage();
  await page.clock.install({ time: loadTime - 1000 });
  await page.clock.pauseAt(loadTime);
  const response = await page.goto(pageUrl + query);
  assert.equal(response.status(), 200);
  assert.equal(response.headers()['content-type'], 'text/html');
  return { page, service, requests, states };
}

const ui = (page) => page.evaluate(() => {
  const status = document.getElementById('status');
  return {
    status: status.textContent,
    tone: status.getAttribute('data-tone'),
    disabled: document.getElementById('retry').disabled,
  };
});

const idle = { status: '', tone: null, disabled: false };
const dispatchOnline = (page) => page.evaluate(() => window.dispatchEvent(new Event('online')));

// The colour of one pixel of a screenshot: a 1x1 PNG decodes to its raw bytes whatever the row filter.
async function pixel(page, x, y) {
  const png = await page.screenshot({ clip: { x, y, width: 1, height: 1 } });
  const chunks = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'IDAT') chunks.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const row = zlib.inflateSync(Buffer.concat(chunks));
  return '#' + [...row.subarray(1, 4)].map((byte) => byte.toString(16).padStart(2, '0')).join('');
}

// The WCAG 2 contrast ratio of two CSS rgb() colours.
function contrast(a, b) {
  const luminance = (css) => {
    const [r, g, b] = css.match(/\d+/g).map((n) => {
      const c = Number(n) / 255;
      return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [high, low] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (high + 0.05) / (low + 0.05);
}

describe('offline page', () => {
  test('shows its texts and loads nothing but itself', async (t) => {
    const { page, requests } = await openOfflinePage(t);
    const content = await page.evaluate(() => {
      const text = (selector) => document.querySelector(selector).textContent.replace(/\s+/g, ' ').trim();
      const retry = document.getElementById('retry');
      const status = document.getElementById('status');
      const mark = document.querySelector('svg');
      return {
        lang: document.documentElement.lang,
        charset: document.characterSet,
        viewport: document.querySelector('meta[name=viewport]').content,
        title: document.title,
        word: text('.word'),
        heading: text('h1'),
        paragraph: text('p'),
        rule: !!document.querySelector('h1 + hr + p'),
        button: [retry.type, retry.textContent],
        status: [status.getAttribute('role'), status.getAttribute('aria-live'), status.textContent],
        markHidden: mark.getAttribute('aria-hidden'),
        markBox: [mark.getAttribute('width'), mark.getAttribute('height'), mark.getAttribute('viewBox')],
        triangle: document.querySelector('polygon').getAttribute('points'),
        stroke: [...document.querySelector('line').attributes].map((a) => `${a.name}=${a.value}`).join(' '),
      };
    });
    assert.deepEqual(content, {
      lang: 'en',
      charset: 'UTF-8',
      viewport: 'width=device-width, initial-scale=1',
      title: 'KAVORA \u2014 offline',
      word: 'KAVORA',
      heading: `Can\u2019t reach ${serviceHost}`,
      paragraph: 'The app is running, but the network isn\u2019t answering. Check your connection \u2014 ' +
                 'KAVORA will load as soon as the site is reachable.',
      rule: true,
      button: ['button', 'Retry'],
      status: ['status', 'polite', ''],
      markHidden: 'true',
      markBox: ['26', '26', '0 0 26 26'],
      triangle: '13,2.5 23.4,21 2.6,21',
      stroke: 'x1=6.6 y1=16.5 x2=19.4 y2=16.5 stroke=currentColor stroke-width=1.6',
    });
    assert.deepEqual(requests, [pageUrl], 'no fonts, images or other files');
  });

  test('makes no attempt at load, then one in the background every 15 seconds', async (t) => {
    const { page, service } = await openOfflinePage(t);
    await page.clock.runFor(14_999);
    await sleep(200);
    assert.equal(service.probes.length, 0);

    await page.clock.runFor(1);
    await until(() => service.probes.length === 1, 'the first background attempt');
    assert.equal(service.probes[0], `${serviceOrigin}/?desktop-probe=${loadTime + 15_000}`);
    const call = await page.evaluate(() => {
      const { url, mode, cache, signal } = window.fetchCalls[0];
      return { url, mode, cache, signal: signal instanceof AbortSignal };
    });
    assert.deepEqual(call, { url: service.probes[0], mode: 'no-cors', cache: 'no-store', signal: true });
    await sleep(100);
    assert.deepEqual(await ui(page), idle, 'a failed background attempt changes nothing');

    await page.clock.runFor(15_000);
    await until(() => service.probes.length === 2, 'the second background attempt');
    assert.equal(service.probes[1], `${serviceOrigin}/?desktop-probe=${loadTime + 30_000}`);
  });

  test('Retry checks, then reports a failure with the error tone that a background failure keeps',
       async (t) => {
    const { page, service } = await openOfflinePage(t);
    service.answer = 'hang';
    await page.click('#retry');
    await until(() => service.probes.length === 1, 'the user attempt');
    assert.deepEqual(await ui(page), { status: checking, tone: null, disabled: true });

    await service.release('fail');
    await until(async () => (await ui(page)).status === stillNoAnswer, 'the failure message');
    assert.deepEqual(await ui(page), { status: stillNoAnswer, tone: 'error', disabled: false });
    assert.equal(await page.$eval('#status', (e) => getComputedStyle(e).color), 'rgb(163, 58, 50)');

    service.answer = 'fail';
    await page.clock.runFor(15_000);
    await until(() => service.probes.length === 2, 'the background attempt');
    await sleep(200);
    assert.deepEqual(await ui(page), { status: stillNoAnswer, tone: 'error', disabled: false });
  });

  test('a Retry during a background attempt does nothing', async (t) => {
    const { page, service } = await openOfflinePage(t);
    service.answer = 'hang';
    await page.clock.runFor(15_000);
    await until(() => service.probes.length === 1, 'the background attempt');
    await page.click('#retry');
    await sleep(200);
    assert.equal(service.probes.length, 1);
    assert.deepEqual(await ui(page), idle);

    // Once the background attempt has given up, Retry starts an attempt again.
    await page.clock.runFor(6_000);
    await sleep(100);
    assert.deepEqual(await ui(page), idle);
    await page.click('#retry');
    await until(() => service.probes.length === 2, 'the user attempt');
    assert.deepEqual(await ui(page), { status: checking, tone: null, disabled: true });
  });

  test('an online event and the timer together start one attempt', async (t) => {
    const { page, service } = await openOfflinePage(t);
    service.answer = 'hang';
    await page.clock.runFor(14_999);
    await dispatchOnline(page);
    await until(() => service.probes.length === 1, 'the attempt of the online event');
    await page.clock.runFor(1);  // the timer fires while that attempt is in flight
    await sleep(200);
    assert.equal(service.probes.length, 1);

    await page.clock.runFor(14_999);  // the held probe was aborted after 6 s; the timer fires at 30 s
    await service.release('fail');
    await page.clock.runFor(1);
    await until(() => service.probes.length === 2, 'the timer attempt');
    await dispatchOnline(page);
    await sleep(200);
    assert.equal(service.probes.length, 2);
    assert.deepEqual(await ui(page), idle);
  });

  test('a probe that hangs is aborted after 6 seconds', async (t) => {
    const { page, service } = await openOfflinePage(t);
    service.answer = 'hang';
    await page.click('#retry');
    await until(() => service.probes.length === 1, 'the user attempt');
    await page.clock.runFor(5_999);
    await sleep(200);
    assert.deepEqual(await ui(page), { status: checking, tone: null, disabled: true });

    await page.clock.runFor(1);
    await until(async () => (await ui(page)).status === stillNoAnswer, 'the abort');
    assert.deepEqual(await ui(page), { status: stillNoAnswer, tone: 'error', disabled: false });
    assert.equal(await page.evaluate(() => window.fetchCalls[0].signal.aborted), true);
  });

  for (const { trigger, answer } of [{ trigger: 'Retry', answer: 503 }, { trigger: 'timer', answer: 404 },
                                     { trigger: 'online event', answer: 200 }]) {
    test(`any answer counts as reachable: ${answer} after the ${trigger} moves to the service`, async (t) => {
      const { page, service, states } = await openOfflinePage(t);
      service.answer = answer;
      const left = page.waitForURL(`${serviceOrigin}/`);
      if (trigger === 'Retry') await page.click('#retry');
      else if (trigger === 'timer') await page.clock.runFor(15_000);
      else await dispatchOnline(page);
      await left;

      assert.deepEqual(service.navigations, [`${serviceOrigin}/`]);
      assert.equal(service.probes.length, 1);
      // The old page's console messages may reach the test after the navigation has.
      await until(() => states.at(-1)?.status === connected, 'the state shown before leaving');
      assert.deepEqual(states.at(-1), { status: connected, tone: null, disabled: false }, 'the last state shown');
      assert.equal(await page.title(), 'KAVORA service');
    });
  }

  test('palettes, type and layout in light and dark, with screenshots', async (t) => {
    const light = { paper: 'rgb(250, 249, 247)', ink: 'rgb(28, 31, 30)', soft: 'rgb(93, 102, 100)',
                    rule: 'rgb(220, 220, 207)', error: 'rgb(163, 58, 50)' };
    const dark = { paper: 'rgb(20, 24, 21)', ink: 'rgb(231, 235, 232)', soft: 'rgb(147, 160, 156)',
                   rule: 'rgb(42, 48, 43)', error: 'rgb(229, 118, 108)' };
    const shots = [];
    for (const [colorScheme, palette] of [['light', light], ['dark', dark]]) {
      for (const viewport of [{ width: 1400, height: 900 }, { width: 380, height: 600 }]) {
        const { page, service } = await openOfflinePage(t, { colorScheme, viewport });
        const style = await page.evaluate(() => {
          const css = (selector) => getComputedStyle(document.querySelector(selector));
          const box = (selector) => document.querySelector(selector).getBoundingClientRect();
          const main = box('main');
          return {
            paper: css('body').backgroundColor,
            ink: css('h1').color,
            soft: css('p').color,
            rule: css('hr').borderTopColor,
            error: (() => {
              const status = document.getElementById('status');
              status.setAttribute('data-tone', 'error');
              const colour = getComputedStyle(status).color;
              status.removeAttribute('data-tone');
              return colour;
            })(),
            accent: css('#retry').backgroundColor,
            mark: css('svg').color,
            headingSize: css('h1').fontSize,
            headingFont: css('h1').fontFamily,
            bodyFont: css('p').fontFamily,
            selectable: css('body').userSelect,
            centred: Math.abs(main.left + main.width / 2 - innerWidth / 2) < 1 &&
                     Math.abs(main.top + main.height / 2 - innerHeight / 2) < 1,
            fits: main.width <= 460 && document.documentElement.scrollHeight <= innerHeight,
            ruleWidth: box('hr').width,
          };
        });
        assert.deepEqual(style, {
          ...palette,
          accent: 'rgb(13, 148, 136)',
          mark: 'rgb(13, 148, 136)',
          headingSize: viewport.width === 1400 ? '34px' : '26px',
          headingFont: '"Palatino Linotype", Palatino, Constantia, "Iowan Old Style", "Book Antiqua", Georgia, ' +
                       '"Times New Roman", serif',
          bodyFont: 'ui-sans-serif, system-ui, "Segoe UI", -apple-system, sans-serif',
          selectable: 'none',
          centred: true,
          fits: true,
          ruleWidth: 44,
        }, `${colorScheme} ${viewport.width}x${viewport.height}`);

        // Show the error tone in the screenshot: a Retry that fails.
        await page.click('#retry');
        await until(async () => (await ui(page)).status === stillNoAnswer, 'the failure message');
        assert.equal(await page.$eval('#status', (e) => getComputedStyle(e).color), palette.error);
        assert.ok(contrast(palette.error, palette.paper) >= 4.5, `${colorScheme}: the error text reaches WCAG AA`);
        await page.mouse.move(0, 0);
        await until(() => page.$eval('#retry', (e) => getComputedStyle(e).opacity === '1'), 'the button to settle');
        await sleep(100);  // one more frame on screen
        const button = await page.$eval('#retry', (e) => e.getBoundingClientRect().toJSON());
        assert.equal(await pixel(page, Math.floor(button.left + 3), Math.floor(button.top + button.height / 2)),
                     '#0d9488', 'the button is drawn in the accent colour');
        assert.equal(await pixel(page, 2, 2), '#' + palette.paper.match(/\d+/g)
          .map((n) => Number(n).toString(16).padStart(2, '0')).join(''), 'the window is drawn in the paper colour');

        const file = path.join(artifacts, `offline-page-${colorScheme}-${viewport.width}x${viewport.height}.png`);
        await page.screenshot({ path: file });
        shots.push(file);
        assert.ok(service.probes.length === 1);
      }
    }
    t.diagnostic(`screenshots: ${shots.join(', ')}`);
  });

  // Shown by the window in place of a page whose load failed: why, in words that blame the person's connection only
  // when it is the connection; and back to that page once there is an answer.
  test('after a failed load it says why and returns to the address the person was on', async (t) => {
    const back = `${serviceOrigin}/projects/12?tab=files`;
    const comeBack = ' KAVORA will take you back to where you were as soon as it answers.';
    const reasons = [
      ['refused', 'The service isn\u2019t accepting connections right now; it may be restarting.' + comeBack],
      ['timeout', 'The service is taking too long to answer.' + comeBack],
      ['tls', 'The service\u2019s secure connection couldn\u2019t be verified, so nothing was sent.' + comeBack],
      ['server&status=503', 'The service ran into a problem on its side (503).' + comeBack],
      ['server&status=<b>', 'The service ran into a problem on its side.' + comeBack],
      ['broken', 'The connection to the service broke off.' + comeBack],
      ['offline', 'The network isn\u2019t answering. Check your connection \u2014 KAVORA will take you back to ' +
                  'where you were as soon as the site is reachable.'],
    ];
    for (const [reason, text] of reasons) {
      const { page } = await openOfflinePage(t, { query: `?reason=${reason}&return=${encodeURIComponent(back)}` });
      assert.equal(await page.$eval('p', (e) => e.textContent), text, reason);
      if (reason !== 'offline') assert.doesNotMatch(text, /your connection|network/i, 'the service is down, not the person\u2019s connection');
    }
    const { page, service } = await openOfflinePage(t, { query: `?reason=refused&return=${encodeURIComponent(back)}` });
    service.answer = 200;
    const left = page.waitForURL(back);
    await page.click('#retry');
    await left;
    assert.deepEqual(service.navigations, [back]);
  });

  test('after a server error the heading does not say the service cannot be reached', async (t) => {
    const { page } = await openOfflinePage(t, { query: '?reason=server&status=503' });
    assert.equal(await page.$eval('h1', (e) => e.textContent), `${serviceHost} isn\u2019t working right now`);
    const { page: refused } = await openOfflinePage(t, { query: '?reason=refused' });
    assert.equal(await refused.$eval('h1', (e) => e.textContent), `Can\u2019t reach ${serviceHost}`);
  });

  test('a server\u2019s Retry-After sets when the first background attempt comes, then every 15 seconds', async (t) => {
    for (const [retry, first] of [['120', 120_000], ['3', 3_000], ['0', 0], ['99999', 15_000], ['soon', 15_000]]) {
      const { page, service } = await openOfflinePage(t, { query: `?reason=server&status=503&retry=${retry}` });
      if (first > 0) {
        await page.clock.runFor(first - 1);
        await sleep(150);
        assert.equal(service.probes.length, 0, `retry=${retry}: nothing before ${first} ms`);
      }
      await page.clock.runFor(1);
      await until(() => service.probes.length === 1, `retry=${retry}: the first attempt`);
      assert.equal(service.probes[0], `${serviceOrigin}/?desktop-probe=${loadTime + first}`, `retry=${retry}`);
      await page.clock.runFor(15_000);
      await until(() => service.probes.length === 2, `retry=${retry}: the next attempt 15 s later`);
    }
  });

  test('an address to return to that is not http or https is not followed', async (t) => {
    const { page, service } = await openOfflinePage(t, { query: '?reason=refused&return=javascript%3Aalert(1)' });
    service.answer = 200;
    const left = page.waitForURL(`${serviceOrigin}/`);
    await page.click('#retry');
    await left;
    assert.deepEqual(service.navigations, [`${serviceOrigin}/`]);
  });

  test('a Retry that fails at once is seen: the status line comes in again', async (t) => {
    const { page } = await openOfflinePage(t);
    for (let click = 0; click < 2; click++) {
      await page.$eval('#status', (e) => e.classList.remove('again'));
      await page.click('#retry');
      await until(async () => (await ui(page)).status === stillNoAnswer, 'the failure message');
      assert.equal(await page.$eval('#status', (e) => e.className), 'again');
      assert.equal(await page.$eval('#status', (e) => getComputedStyle(e).animationName), 'again');
    }
  });
});
