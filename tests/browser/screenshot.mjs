// Takes a screenshot of a report page:
//   node screenshot.mjs REPORT.html OUT.png [topic]
// The page is opened from disk, a topic selected through the address's hash
// and a word hovered, so that the picture shows the map's highlight too.
import { pathToFileURL } from 'node:url';
import { launch } from './browser.mjs';

const [report, out, topic] = process.argv.slice(2);
if (!report || !out) {
  console.error('usage: node screenshot.mjs REPORT.html OUT.png [topic]');
  process.exit(2);
}
const browser = await launch();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 }, deviceScaleFactor: 1 });
  const url = pathToFileURL(report).href + (topic ? '#topic=' + topic : '');
  await page.goto(url);
  await page.locator('#bars .bar').first().waitFor();
  await page.locator('#bars .bar').nth(2).hover();
  await page.screenshot({ path: out, fullPage: false });
} finally {
  await browser.close();
}
