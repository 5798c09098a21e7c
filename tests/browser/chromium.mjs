// What the browser tests share: Debian's Chromium, headless, driven by playwright-core, that reaches nothing but
// what a test's routes answer; and waiting in real time.

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch (error) {
  throw new Error(`playwright-core is not installed (run ./dev setup): ${error.message}`);
}

// A headless Chromium with a fresh user-data folder of its own (Playwright gives every launch one).
export function launchChromium() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           // Whatever a route does not answer goes to a closed loopback port, never to the network.
           '--proxy-server=http://127.0.0.1:9', '--proxy-bypass-list=<-loopback>'],
  });
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `probe` in real time until it returns a truthy value.
export async function until(probe, what, timeout = 5000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(20);
  }
}
