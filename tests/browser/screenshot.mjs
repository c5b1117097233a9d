// Takes a screenshot of a report page:
//   node screenshot.mjs REPORT.html OUT.png [topic]
// The page is opened from disk, a topic selected through the address's hash
// and the word among its bars that the most topics hold hovered, so that the
// picture shows the map's highlight too; the whole page is taken.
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
  const rank = await page.evaluate(() => {
    const data = JSON.parse(document.getElementById('report-data').textContent);
    const held = {};
    for (const t of data.topics) for (const w of t.words) held[data.words[w]] = (held[data.words[w]] || 0) + 1;
    let best = 0, most = 0;
    document.querySelectorAll('#bars .bar').forEach((g, i) => {
      const n = held[g.getAttribute('data-word')];
      if (n > most) { most = n; best = i; }
    });
    return best;
  });
  await page.locator('#bars .bar').nth(rank).hover();
  await page.screenshot({ path: out, fullPage: true });
} finally {
  await browser.close();
}
