// The report page in a real browser (Debian's Chromium through
// playwright-core): a model trained on generated sample text (seven planted
// themes), its report opened from disk, then the map, the bars, the slider,
// the keyboard and the address's hash exercised as a person would. The
// expected words come from `btm-cli topics --format json`, the expected
// rankings are recomputed here from the data embedded in the page.
//
// Needs BTM_CLI and BTM_SAMPLE_TEXT (the built programs); run.sh sets them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch } from './browser.mjs';

const cli = process.env.BTM_CLI;
const sampleText = process.env.BTM_SAMPLE_TEXT;
const K = 8;
let work, reportUrl, data, shown, browser;

function run(exe, args) {
  return execFileSync(exe, args, { cwd: work, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

before(async () => {
  assert.ok(cli && sampleText, 'BTM_CLI and BTM_SAMPLE_TEXT must name the built programs');
  work = mkdtempSync(join(tmpdir(), 'btm-report-'));
  run(sampleText, ['--docs', '2000', '--seed', '11', '--output', 'sample.txt']);
  run(cli, ['index', '--input', 'sample.txt', '--corpus', 'sample.ids', '--vocab-out', 'sample.vocab',
            '--min-count', '3', '--quiet']);
  run(cli, ['train', '--corpus', 'sample.ids', '--vocab', 'sample.vocab', '--model-dir', 'model',
            '--topics', String(K), '--iterations', '150', '--seed', '4', '--quiet']);
  run(cli, ['report', '--model-dir', 'model', '--output', 'report.html', '--corpus', 'sample.ids',
            '--texts', 'sample.txt']);
  shown = JSON.parse(run(cli, ['topics', '--model-dir', 'model', '--top', '30', '--format', 'json'])).topics;
  const page = readFileSync(join(work, 'report.html'), 'utf8');
  const m = /<script type="application\/json" id="report-data">([^]*?)<\/script>/.exec(page);
  assert.ok(m, 'the page embeds its data');
  data = JSON.parse(m[1]);
  reportUrl = pathToFileURL(join(work, 'report.html')).href;
  browser = await launch();
});

after(async () => {
  if (browser) await browser.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

// A fresh page with every console error, page error and request recorded.
async function open(hash = '') {
  const page = await browser.newPage({ viewport: { width: 1280, height: 1000 } });
  const log = { errors: [], requests: [] };
  page.on('console', (msg) => { if (msg.type() === 'error') log.errors.push(msg.text()); });
  page.on('pageerror', (err) => log.errors.push(String(err)));
  page.on('request', (req) => log.requests.push(req.url()));
  await page.goto(reportUrl + hash);
  await page.locator('#bars .bar').first().waitFor();
  return { page, log };
}

async function barWords(page) {
  return page.locator('#bars .bar').evaluateAll((gs) => gs.map((g) => g.getAttribute('data-word')));
}

async function selectedTopic(page) {
  const ids = await page.locator('#map circle.topic.selected').evaluateAll(
      (cs) => cs.map((c) => Number(c.getAttribute('data-topic'))));
  assert.equal(ids.length, 1, 'one topic selected');
  return ids[0];
}

// The topic's words of the page's data ranked as the page says:
// lambda log p(w|z) + (1 - lambda) log(p(w|z) / p(w)).
function expectedRanking(topic, lambda) {
  const t = data.topics.find((x) => x.topic === topic);
  const rows = t.words.map((w, j) => ({
    word: data.words[w], w, p: t.p[j],
    r: lambda * Math.log(t.p[j]) + (1 - lambda) * Math.log(t.p[j] / data.p_w[w]),
  }));
  rows.sort((a, b) => b.r - a.r || b.p - a.p || a.w - b.w);
  return rows.map((x) => x.word);
}

function noErrorsNorOtherRequests(log) {
  assert.deepEqual(log.errors, []);
  assert.ok(log.requests.length >= 1);
  for (const url of log.requests) assert.equal(url.split('#')[0], reportUrl, 'request of ' + url);
}

test('the map shows K circles, the first topic of the table selected, and fetches nothing', async () => {
  const { page, log } = await open();
  assert.equal(await page.locator('#map circle.topic').count(), K);
  const labels = await page.locator('#map text.label').allTextContents();
  assert.deepEqual(labels.map(Number).sort((a, b) => a - b), [...Array(K).keys()]);
  // Circle area proportional to p(z).
  const radii = await page.locator('#map circle.topic').evaluateAll((cs) =>
      cs.map((c) => ({ k: Number(c.getAttribute('data-topic')), r: Number(c.getAttribute('r')) })));
  const pz = Object.fromEntries(data.topics.map((t) => [t.topic, t.p_z]));
  const ref = radii[0];
  for (const c of radii)
    assert.ok(Math.abs((c.r * c.r) / (ref.r * ref.r) - pz[c.k] / pz[ref.k]) < 1e-6, 'area of topic ' + c.k);
  assert.equal(await selectedTopic(page), shown[0].topic);
  assert.equal(await page.locator('#topics tbody tr').count(), K);
  assert.equal(new URL(page.url()).hash, '#topic=' + shown[0].topic);
  noErrorsNorOtherRequests(log);
  await page.close();
});

test('clicking a topic shows its own top words as bars, by p(w|z) at lambda 1', async () => {
  const { page, log } = await open();
  // A circle whose centre is not covered by another one, other than the
  // selected topic: a real click there reaches it.
  const target = await page.evaluate(() => {
    const selected = document.querySelector('#map circle.topic.selected');
    for (const c of document.querySelectorAll('#map circle.topic')) {
      if (c === selected) continue;
      const b = c.getBoundingClientRect();
      const x = b.left + b.width / 2, y = b.top + b.height / 2;
      const hit = document.elementFromPoint(x, y);
      if (hit === c || (hit && hit.classList.contains('label') &&
                        hit.textContent === c.getAttribute('data-topic')))
        return { k: Number(c.getAttribute('data-topic')), x, y };
    }
    return null;
  });
  assert.ok(target, 'some circle can be clicked');
  await page.mouse.click(target.x, target.y);
  assert.equal(await selectedTopic(page), target.k);
  assert.equal(new URL(page.url()).hash, '#topic=' + target.k);
  const want = shown.find((t) => t.topic === target.k).words.map((w) => w.word);
  const other = shown.find((t) => t.topic !== target.k).words.map((w) => w.word);
  const atDefault = await barWords(page);
  assert.deepEqual([...atDefault].sort(), [...want].sort());
  assert.notDeepEqual([...atDefault].sort(), [...other].sort());
  assert.deepEqual(atDefault, expectedRanking(target.k, data.lambda));
  await page.locator('#lambda').fill('1');
  assert.deepEqual(await barWords(page), want);
  // The dark bars' lengths are p(w|z), in proportion.
  const widths = await page.locator('#bars .bar rect.pwz').evaluateAll(
      (rs) => rs.map((r) => Number(r.getAttribute('width'))));
  const probs = shown.find((t) => t.topic === target.k).words.map((w) => w.p);
  for (let i = 0; i < widths.length; ++i)
    assert.ok(Math.abs(widths[i] / widths[0] - probs[i] / probs[0]) < 1e-6, 'bar ' + i);
  noErrorsNorOtherRequests(log);
  await page.close();
});

test('the slider at 0 ranks the words by lift, p(w|z) / p(w), as the formula says', async () => {
  const { page, log } = await open();
  const k = await selectedTopic(page);
  const before = await barWords(page);
  await page.locator('#lambda').fill('0');
  assert.equal(await page.locator('#lambda-value').textContent(), '0.00');
  const after = await barWords(page);
  assert.deepEqual(after, expectedRanking(k, 0));
  assert.notDeepEqual(after, before, 'the order changes between lambda 0.6 and 0');
  await page.locator('#lambda').fill('0.3');
  assert.equal(await page.locator('#lambda-value').textContent(), '0.30');
  assert.deepEqual(await barWords(page), expectedRanking(k, 0.3));
  noErrorsNorOtherRequests(log);
  await page.close();
});

test('arrow keys move through the topics in the order of the table, and the hash follows', async () => {
  const { page, log } = await open();
  const order = shown.map((t) => t.topic);
  const tableOrder = await page.locator('#topics tbody tr').evaluateAll(
      (rs) => rs.map((r) => Number(r.getAttribute('data-topic'))));
  assert.deepEqual(tableOrder, order);
  await page.keyboard.press('ArrowRight');
  assert.equal(await selectedTopic(page), order[1]);
  await page.keyboard.press('ArrowRight');
  assert.equal(await selectedTopic(page), order[2]);
  assert.equal(new URL(page.url()).hash, '#topic=' + order[2]);
  assert.deepEqual([...await barWords(page)].sort(),
                   shown[2].words.map((w) => w.word).sort());
  await page.keyboard.press('ArrowLeft');
  assert.equal(await selectedTopic(page), order[1]);
  // With the focus on the slider, too.
  await page.locator('#lambda').focus();
  await page.keyboard.press('ArrowRight');
  assert.equal(await selectedTopic(page), order[2]);
  assert.equal(await page.locator('#lambda-value').textContent(), data.lambda.toFixed(2));
  noErrorsNorOtherRequests(log);
  await page.close();
});

test('loading with #topic=K selects that topic, its table row and its documents', async () => {
  const k = shown[K - 1].topic;
  const { page, log } = await open('#topic=' + k);
  assert.equal(await selectedTopic(page), k);
  assert.equal(await page.locator('#topics tbody tr.selected').getAttribute('data-topic'), String(k));
  const docs = data.topics.find((t) => t.topic === k).docs;
  assert.ok(docs.length > 0);
  const texts = await page.locator('#docs li .text').allTextContents();
  assert.deepEqual(texts, docs.map((d) => d.text));
  noErrorsNorOtherRequests(log);
  await page.close();
});

test('hovering a word highlights the topics whose top words hold it', async () => {
  const { page, log } = await open();
  const bar = page.locator('#bars .bar').first();
  const word = await bar.getAttribute('data-word');
  await bar.hover();
  const held = await page.locator('#map circle.topic.holds').evaluateAll(
      (cs) => cs.map((c) => Number(c.getAttribute('data-topic'))).sort((a, b) => a - b));
  const want = shown.filter((t) => t.words.some((w) => w.word === word)).map((t) => t.topic)
      .sort((a, b) => a - b);
  assert.deepEqual(held, want);
  assert.ok(held.length >= 1);
  await page.mouse.move(1, 1);
  assert.equal(await page.locator('#map circle.topic.holds').count(), 0);
  noErrorsNorOtherRequests(log);
  await page.close();
});
