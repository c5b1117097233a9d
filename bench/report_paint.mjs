// Opens a report page from disk in Debian's Chromium (through the browser
// tests' playwright-core) and prints, as one JSON line, the median over
// runs of the time to first paint and to first contentful paint (the
// browser's paint timing, from the start of navigation), and of the time
// until the page's script has drawn it (the map's circles and the bars in
// place), each in milliseconds.
//
//   node bench/report_paint.mjs REPORT.html [RUNS]
//
// Run `npm ci` in tests/browser first (tests/browser/run.sh does).
import { pathToFileURL } from 'node:url';
import { launch } from '../tests/browser/browser.mjs';

const [report, runsArg] = process.argv.slice(2);
if (!report) {
  console.error('usage: node bench/report_paint.mjs REPORT.html [RUNS]');
  process.exit(2);
}
const runs = Number(runsArg || 5);
const url = pathToFileURL(report).href;
const browser = await launch();
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const fp = [], fcp = [], drawn = [];
try {
  for (let i = 0; i < runs; ++i) {
    // A fresh context each time: nothing cached between runs.
    const context = await browser.newContext({ viewport: { width: 1280, height: 1000 } });
    const page = await context.newPage();
    await page.goto(url, { waitUntil: 'load' });
    await page.locator('#bars .bar').first().waitFor();
    const t = await page.evaluate(() => new Promise((resolve) => {
      // The paint entries arrive after the frame that painted.
      requestAnimationFrame(() => setTimeout(() => {
        const paint = Object.fromEntries(performance.getEntriesByType('paint').map((e) => [e.name, e.startTime]));
        const nav = performance.getEntriesByType('navigation')[0];
        resolve({ fp: paint['first-paint'], fcp: paint['first-contentful-paint'], load: nav.loadEventEnd });
      }, 50));
    }));
    fp.push(t.fp);
    fcp.push(t.fcp);
    drawn.push(t.load);
    await context.close();
  }
} finally {
  await browser.close();
}
console.log(JSON.stringify({ runs, first_paint_ms: median(fp), first_contentful_paint_ms: median(fcp),
                             load_event_end_ms: median(drawn) }));
