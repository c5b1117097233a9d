// Starts Debian's Chromium through playwright-core (which brings no browser
// of its own): headless, and without the sandbox when run as root, as CI is.
import { chromium } from 'playwright-core';

export const chromiumPath = process.env.BTM_CHROMIUM || '/usr/bin/chromium';

export function launch() {
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  return chromium.launch({ executablePath: chromiumPath, headless: true, args });
}
