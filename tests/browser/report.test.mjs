// The report page in a real browser (Debian's Chromium through
// playwright-core): a model trained on generated sample text (planted
// themes that rise and fall over a year, with a date per document), its
// report with --groups opened from disk, then the map (labels, preview,
// legend, zoom and pan), the overview, the bars, the slider, the table's
// sorting and search, the trends, the keyboard and the address's hash
// exercised as a person would, and the curve of btm-cli tune that the
// report draws with --tune. The expected words come from `btm-cli topics
// --format json` (with every word of the vocabulary where a formula needs
// them all), the expected rankings and saliencies are recomputed here, the
// trends are those of `btm-cli trends --format json` and the curve's
// points those of `btm-cli tune --format json`.
//
// Needs BTM_CLI and BTM_SAMPLE_TEXT (the built programs); run.sh sets them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch } from './browser.mjs';

const cli = process.env.BTM_CLI;
const sampleText = process.env.BTM_SAMPLE_TEXT;
const K = 8;
// A second model of many topics, its report with groups of labels (the
// quarter of each document's date).
const K50 = 50;
let work, reportUrl, data, shown, full, trends, tuned, browser;
let url50, data50, shown50, labelTrends;

function run(exe, args) {
  return execFileSync(exe, args, { cwd: work, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

before(async () => {
  assert.ok(cli && sampleText, 'BTM_CLI and BTM_SAMPLE_TEXT must name the built programs');
  work = mkdtempSync(join(tmpdir(), 'btm-report-'));
  run(sampleText, ['--docs', '2000', '--seed', '11', '--output', 'sample.txt', '--dates', 'sample.dates']);
  run(cli, ['index', '--input', 'sample.txt', '--corpus', 'sample.ids', '--vocab-out', 'sample.vocab',
            '--min-count', '3', '--quiet']);
  run(cli, ['train', '--corpus', 'sample.ids', '--vocab', 'sample.vocab', '--model-dir', 'model',
            '--topics', String(K), '--iterations', '150', '--seed', '4', '--quiet']);
  // K tried out of their order, so that the page must draw them by K.
  run(cli, ['tune', '--corpus', 'sample.ids', '--topics', '12,4,8,2', '--iterations', '40', '--seed', '3',
            '--format', 'json', '--output', 'tune.json', '--quiet']);
  tuned = JSON.parse(readFileSync(join(work, 'tune.json'), 'utf8'));
  run(cli, ['report', '--model-dir', 'model', '--output', 'report.html', '--corpus', 'sample.ids',
            '--texts', 'sample.txt', '--groups', 'sample.dates', '--bin', 'month', '--tune', 'tune.json']);
  shown = JSON.parse(run(cli, ['topics', '--model-dir', 'model', '--top', '30', '--format', 'json'])).topics;
  full = JSON.parse(run(cli, ['topics', '--model-dir', 'model', '--top', '1000000', '--format', 'json'])).topics;
  trends = JSON.parse(run(cli, ['trends', '--model-dir', 'model', '--corpus', 'sample.ids', '--groups',
                                'sample.dates', '--bin', 'month', '--format', 'json']));
  const page = readFileSync(join(work, 'report.html'), 'utf8');
  const m = /<script type="application\/json" id="report-data">([^]*?)<\/script>/.exec(page);
  assert.ok(m, 'the page embeds its data');
  data = JSON.parse(m[1]);
  reportUrl = pathToFileURL(join(work, 'report.html')).href;
  const quarters = readFileSync(join(work, 'sample.dates'), 'utf8').trim().split('\n')
      .map((d) => 'Q' + Math.ceil(Number(d.slice(5, 7)) / 3));
  writeFileSync(join(work, 'sample.quarters'), quarters.join('\n') + '\n');
  run(cli, ['train', '--corpus', 'sample.ids', '--vocab', 'sample.vocab', '--model-dir', 'model50',
            '--topics', String(K50), '--iterations', '40', '--seed', '5', '--quiet']);
  run(cli, ['report', '--model-dir', 'model50', '--output', 'report50.html', '--corpus', 'sample.ids',
            '--groups', 'sample.quarters']);
  shown50 = JSON.parse(run(cli, ['topics', '--model-dir', 'model50', '--top', '30', '--format', 'json'])).topics;
  labelTrends = JSON.parse(run(cli, ['trends', '--model-dir', 'model50', '--corpus', 'sample.ids', '--groups',
                                     'sample.quarters', '--format', 'json']));
  const m50 = /<script type="application\/json" id="report-data">([^]*?)<\/script>/.exec(
      readFileSync(join(work, 'report50.html'), 'utf8'));
  data50 = JSON.parse(m50[1]);
  url50 = pathToFileURL(join(work, 'report50.html')).href;
  browser = await launch();
});

after(async () => {
  if (browser) await browser.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

// A fresh page with every console error, page error and request recorded.
async function open(hash = '', url = reportUrl) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 1000 } });
  const log = { errors: [], requests: [], url };
  page.on('console', (msg) => { if (msg.type() === 'error') log.errors.push(msg.text()); });
  page.on('pageerror', (err) => log.errors.push(String(err)));
  page.on('request', (req) => log.requests.push(req.url()));
  await page.goto(url + hash);
  await page.locator('#bars .bar').first().waitFor();
  return { page, log };
}

async function barWords(page) {
  return page.locator('#bars .bar').evaluateAll((gs) => gs.map((g) => g.getAttribute('data-word')));
}

async function selectedTopics(page) {
  return page.locator('#map circle.topic.selected').evaluateAll(
      (cs) => cs.map((c) => Number(c.getAttribute('data-topic'))));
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
  return rows.slice(0, data.top).map((x) => x.word);
}

// p(w) of every word from the model's full p(w|z): sum_k p(z=k) p(w|z=k).
function fullWordProbabilities() {
  const pw = new Map();
  for (const t of full) for (const w of t.words) pw.set(w.word, (pw.get(w.word) || 0) + t.p_z * w.p);
  return pw;
}

function noErrorsNorOtherRequests(log) {
  assert.deepEqual(log.errors, []);
  assert.ok(log.requests.length >= 1);
  for (const url of log.requests) assert.equal(url.split('#')[0], log.url, 'request of ' + url);
}

test('the map shows K circles, no topic selected (the overview), and fetches nothing', async () => {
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
  assert.deepEqual(await selectedTopics(page), []);
  assert.equal(await page.locator('#topics tbody tr').count(), K);
  assert.equal(await page.locator('#topics tbody tr.selected').count(), 0);
  assert.equal(new URL(page.url()).hash, '');
  assert.deepEqual(await barWords(page), data.salient.map((s) => data.words[s.w]));
  assert.ok(await page.locator('#lambda-controls').isHidden());
  assert.ok(await page.locator('#docs-panel').isHidden());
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
  assert.equal(atDefault.length, data.top);
  // The clicked topic's own words, not another's.
  const own = new Set(full.find((t) => t.topic === target.k).words.slice(0, data.cut.max_words).map((w) => w.word));
  for (const w of atDefault) assert.ok(own.has(w), w + ' is a word of topic ' + target.k);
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
  const { page, log } = await open('#topic=' + shown[0].topic);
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
  // From the overview, to the first topic of the table.
  await page.keyboard.press('ArrowRight');
  assert.equal(await selectedTopic(page), order[0]);
  await page.keyboard.press('ArrowRight');
  assert.equal(await selectedTopic(page), order[1]);
  await page.keyboard.press('ArrowRight');
  assert.equal(await selectedTopic(page), order[2]);
  assert.equal(new URL(page.url()).hash, '#topic=' + order[2]);
  assert.deepEqual(await barWords(page), expectedRanking(order[2], data.lambda));
  await page.keyboard.press('ArrowLeft');
  assert.equal(await selectedTopic(page), order[1]);
  // With the focus on the slider, too.
  await page.locator('#lambda').focus();
  await page.keyboard.press('ArrowRight');
  assert.equal(await selectedTopic(page), order[2]);
  assert.equal(await page.locator('#lambda-value').textContent(), data.lambda.toFixed(2));
  // Escape returns to the overview, and the hash goes.
  await page.keyboard.press('Escape');
  assert.deepEqual(await selectedTopics(page), []);
  assert.equal(new URL(page.url()).hash, '');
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

test("hovering a topic's word highlights the topics whose words in the page hold it", async () => {
  const { page, log } = await open('#topic=' + shown[0].topic);
  const bar = page.locator('#bars .bar').first();
  const word = await bar.getAttribute('data-word');
  await bar.hover();
  const held = await page.locator('#map circle.topic.holds').evaluateAll(
      (cs) => cs.map((c) => Number(c.getAttribute('data-topic'))).sort((a, b) => a - b));
  const want = data.topics.filter((t) => t.words.some((w) => data.words[w] === word)).map((t) => t.topic)
      .sort((a, b) => a - b);
  assert.deepEqual(held, want);
  assert.ok(held.length >= 1);
  await page.mouse.move(1, 1);
  assert.equal(await page.locator('#map circle.topic.holds').count(), 0);
  noErrorsNorOtherRequests(log);
  await page.close();
});

test('relevance at lambda 0 ranks all the words of the cut, not only the top 30', async () => {
  const k = shown[1].topic;
  const { page, log } = await open('#topic=' + k);
  await page.locator('#lambda').fill('0');
  const bars = await barWords(page);
  // The formula over every word of the vocabulary: those with
  // p(w|z) >= 1/W among the topic's max_words most probable (at least its
  // top 30), by log(p(w|z) / p(w)), from the model's full values.
  const W = data.W, pw = fullWordProbabilities();
  const words = full.find((t) => t.topic === k).words;
  assert.equal(words.length, W);
  const cut = words.filter((w, i) => i < data.top || (i < data.cut.max_words && w.p >= 1 / W));
  assert.ok(cut.length > data.top, 'the cut holds more words than the top 30');
  const lift = new Map(cut.map((w) => [w.word, Math.log(w.p / pw.get(w.word))]));
  const best = [...cut].sort((a, b) => lift.get(b.word) - lift.get(a.word) || b.p - a.p);
  assert.deepEqual(new Set(bars), new Set(bars.filter((w) => lift.has(w))), 'every bar is a word of the cut');
  // Each bar at least as relevant as every word left out (up to the
  // page's 7 significant digits), in descending order.
  const leftOut = best.slice(data.top).map((w) => lift.get(w.word));
  const worstShown = Math.min(...bars.map((w) => lift.get(w)));
  assert.ok(worstShown >= Math.max(...leftOut) - 1e-6, 'no better word left out');
  for (let i = 1; i < bars.length; ++i) assert.ok(lift.get(bars[i - 1]) >= lift.get(bars[i]) - 1e-6);
  const top30 = new Set(shown.find((t) => t.topic === k).words.map((w) => w.word));
  assert.ok(bars.some((w) => !top30.has(w)), 'some bar lies beyond the 30 most probable words');
  noErrorsNorOtherRequests(log);
  await page.close();
});

test('the bars\' axis ticks are round numbers: steps of 1, 2 or 5 times a power of ten', async () => {
  for (const hash of ['', '#topic=' + shown[0].topic]) {
    const { page, log } = await open(hash);
    for (const lambda of hash ? ['0.6', '0'] : [null]) {
      if (lambda) await page.locator('#lambda').fill(lambda);
      const texts = await page.locator('#bars .tick text').allTextContents();
      assert.ok(texts.length >= 3, 'ticks: ' + texts);
      const v = texts.map(Number);
      assert.equal(v[0], 0);
      const step = v[1];
      const mantissa = step / Math.pow(10, Math.floor(Math.log10(step) + 1e-9));
      assert.ok([1, 2, 5].some((m) => Math.abs(mantissa - m) < 1e-9), 'step ' + step);
      v.forEach((x, i) => assert.ok(Math.abs(x - i * step) < step * 1e-9, 'tick ' + texts[i]));
      for (const t of texts) assert.ok(t.length <= 8, 'short label ' + t);
      // The axis reaches the longest bar.
      const ends = await page.locator('#bars .bar rect:not(.hit)').evaluateAll(
          (rs) => rs.map((r) => Number(r.getAttribute('x')) + Number(r.getAttribute('width'))));
      const lastTick = await page.locator('#bars .tick line').last().getAttribute('x1');
      assert.ok(Math.max(...ends) <= Number(lastTick) + 1e-6);
    }
    noErrorsNorOtherRequests(log);
    await page.close();
  }
});

test('the overview shows the most salient words, saliency recomputed from the model', async () => {
  const { page, log } = await open();
  // saliency(w) = p(w) sum_k p(z=k|w) log(p(z=k|w) / p(z=k)), over all words.
  const pw = fullWordProbabilities();
  const byWord = new Map();
  for (const t of full) for (const w of t.words) {
    if (!byWord.has(w.word)) byWord.set(w.word, []);
    byWord.get(w.word).push({ topic: t.topic, q: t.p_z * w.p / pw.get(w.word), pz: t.p_z });
  }
  const saliency = [];
  for (const [word, list] of byWord) {
    let kl = 0;
    for (const x of list) if (x.q > 0) kl += x.q * Math.log(x.q / x.pz);
    saliency.push({ word, s: pw.get(word) * kl });
  }
  saliency.sort((a, b) => b.s - a.s);
  const bars = await barWords(page);
  assert.equal(bars.length, data.top);
  assert.deepEqual(bars, saliency.slice(0, data.top).map((x) => x.word));
  assert.match(await page.locator('#topic-title').textContent(), /most salient/);
  // The bars' lengths are the saliencies, in proportion.
  const widths = await page.locator('#bars .bar rect.sal').evaluateAll(
      (rs) => rs.map((r) => Number(r.getAttribute('width'))));
  for (let i = 0; i < widths.length; ++i)
    assert.ok(Math.abs(widths[i] / widths[0] - saliency[i].s / saliency[0].s) < 1e-5, 'bar ' + i);
  // Hovering a salient word highlights its topics, those of p(z|w) >= 0.01.
  for (const rank of [0, 5]) {
    const word = bars[rank];
    await page.locator('#bars .bar').nth(rank).hover();
    const held = await page.locator('#map circle.topic.holds').evaluateAll(
        (cs) => cs.map((c) => Number(c.getAttribute('data-topic'))).sort((a, b) => a - b));
    const want = byWord.get(word).filter((x) => x.q >= 0.01).map((x) => x.topic).sort((a, b) => a - b);
    assert.deepEqual(held, want, word);
    assert.ok(held.length >= 1);
  }
  // A click keeps the word's topics highlighted when the mouse leaves.
  await page.locator('#bars .bar').first().click();
  await page.mouse.move(1, 1);
  assert.ok(await page.locator('#map circle.topic.holds').count() >= 1);
  noErrorsNorOtherRequests(log);
  await page.close();
});

test('hovering a circle previews its topic\'s words; the legend sizes circles as the map does', async () => {
  const { page, log } = await open();
  assert.ok(await page.locator('#preview').isHidden());
  const t = shown[2];
  const circle = page.locator('#map circle.topic[data-topic="' + t.topic + '"]');
  const box = await circle.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  // The topmost circle under the pointer is the one previewed.
  const under = await page.evaluate(({ x, y }) => {
    const e = document.elementsFromPoint(x, y).find((el) => el.matches('circle.topic'));
    return Number(e.getAttribute('data-topic'));
  }, { x: box.x + box.width / 2, y: box.y + box.height / 2 });
  assert.ok(await page.locator('#preview').isVisible());
  const text = await page.locator('#preview').textContent();
  const u = shown.find((x) => x.topic === under);
  assert.ok(text.startsWith('Topic ' + under + ' '), text);
  assert.ok(text.includes(u.words.slice(0, 10).map((w) => w.word).join(', ')), text);
  await page.mouse.move(1, 1);
  assert.ok(await page.locator('#preview').isHidden());
  // Legend: round shares, area in proportion to p(z) as the topics' circles.
  const legend = await page.locator('#size-legend circle').evaluateAll((cs) => cs.map((c) => ({
    v: Number(c.getAttribute('data-value')), r: Number(c.getAttribute('r')), k: Number(c.getAttribute('data-scale')),
  })));
  assert.ok(legend.length >= 2, 'legend circles: ' + legend.length);
  const ref = shown[0];
  const refR = Number(await page.locator('#map circle.topic[data-topic="' + ref.topic + '"]').getAttribute('r'));
  for (const c of legend) {
    const mantissa = c.v / Math.pow(10, Math.floor(Math.log10(c.v) + 1e-9));
    assert.ok([1, 2, 5].some((m) => Math.abs(mantissa - m) < 1e-9), 'round value ' + c.v);
    assert.ok(c.v <= ref.p_z);
    assert.ok(Math.abs((c.r / c.k) ** 2 / refR ** 2 - c.v / ref.p_z) < 1e-6, 'legend ' + c.v);
  }
  const labels = await page.locator('#size-legend text').allTextContents();
  for (const c of legend) assert.ok(labels.includes(+(c.v * 100).toPrecision(2) + '%'), labels.join());
  noErrorsNorOtherRequests(log);
  await page.close();
});

test('the table sorts by each column, and arrows follow its order', async () => {
  const { page, log } = await open();
  const order = async () => page.locator('#topics tbody tr').evaluateAll(
      (rs) => rs.map((r) => Number(r.getAttribute('data-topic'))));
  const byId = Object.fromEntries(data.topics.map((t) => [t.topic, t]));
  const header = (key) => page.locator('#topics th[data-key="' + key + '"] button');
  const cases = [
    { key: 'p_z', clicks: 1, dir: 'ascending', cmp: (a, b) => byId[a].p_z - byId[b].p_z || a - b },
    { key: 'topic', clicks: 1, dir: 'descending', cmp: (a, b) => b - a },
    { key: 'topic', clicks: 1, dir: 'ascending', cmp: (a, b) => a - b },
    { key: 'npmi', clicks: 1, dir: 'descending', cmp: (a, b) => byId[b].npmi - byId[a].npmi || a - b },
    { key: 'words', clicks: 1, dir: 'ascending',
      cmp: (a, b) => (data.words[byId[a].words[0]] < data.words[byId[b].words[0]] ? -1 :
                      data.words[byId[a].words[0]] > data.words[byId[b].words[0]] ? 1 : a - b) },
  ];
  for (const c of cases) {
    for (let i = 0; i < c.clicks; ++i) await header(c.key).click();
    const want = data.topics.map((t) => t.topic).sort(c.cmp);
    assert.deepEqual(await order(), want, c.key + ' ' + c.dir);
    assert.equal(await page.locator('#topics th[data-key="' + c.key + '"]').getAttribute('aria-sort'), c.dir);
    assert.equal(await page.locator('#topics th[aria-sort]').count(), 1);
  }
  const now = await order();
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  assert.equal(await selectedTopic(page), now[1]);
  noErrorsNorOtherRequests(log);
  await page.close();
});

test('searching a word marks the topics that hold it, in the table and on the map', async () => {
  const { page, log } = await open();
  // A word held by some topics but not all.
  const holders = data.words.map(() => []);
  data.topics.forEach((t) => t.words.forEach((w) => holders[w].push(t.topic)));
  const w = holders.findIndex((h) => h.length >= 2 && h.length < K);
  assert.ok(w >= 0);
  const word = data.words[w];
  await page.locator('#search').fill(word.toUpperCase());
  const marked = await page.locator('#topics tbody tr.match').evaluateAll(
      (rs) => rs.map((r) => Number(r.getAttribute('data-topic'))).sort((a, b) => a - b));
  assert.deepEqual(marked, [...holders[w]].sort((a, b) => a - b));
  const held = await page.locator('#map circle.topic.holds').evaluateAll(
      (cs) => cs.map((c) => Number(c.getAttribute('data-topic'))).sort((a, b) => a - b));
  assert.deepEqual(held, marked);
  assert.match(await page.locator('#search-result').textContent(), new RegExp('^' + marked.length + ' topics hold'));
  // Typing in the box does not move the selection.
  await page.locator('#search').press('ArrowRight');
  assert.deepEqual(await selectedTopics(page), []);
  await page.locator('#search').fill('nosuchwordanywhere');
  assert.equal(await page.locator('#topics tbody tr.match').count(), 0);
  assert.equal(await page.locator('#map circle.topic.holds').count(), 0);
  assert.match(await page.locator('#search-result').textContent(), /no topic holds/);
  noErrorsNorOtherRequests(log);
  await page.close();
});

// The points of a trend line back in shares, through the axis the page
// records on its svg.
async function trendValues(page, k) {
  return page.evaluate((k) => {
    const s = document.getElementById('trends');
    const y0 = Number(s.getAttribute('data-y0')), y1 = Number(s.getAttribute('data-y1'));
    const ymax = Number(s.getAttribute('data-ymax'));
    const d = s.querySelector('path.trend[data-topic="' + k + '"]').getAttribute('d');
    return d.trim().split(/\s+/).map((p) => {
      const [x, y] = p.slice(1).split(',').map(Number);
      return { x, v: (y0 - y) / (y0 - y1) * ymax };
    });
  }, k);
}

test('the trends are btm-cli trends\' table: a line per topic over the months', async () => {
  assert.equal(trends.bin, 'month');
  assert.equal(trends.topics, K);
  const { page, log } = await open();
  assert.match(await page.locator('#trends-title').textContent(), /over time: all topics/);
  assert.equal(await page.locator('#trends path.trend').count(), K);
  for (const k of [shown[0].topic, shown[K - 1].topic]) {
    const points = await trendValues(page, k);
    assert.equal(points.length, trends.groups.length);
    points.forEach((p, g) => assert.ok(Math.abs(p.v - trends.groups[g].share[k]) < 1e-4,
                                       'topic ' + k + ', ' + trends.groups[g].group));
    for (let g = 1; g < points.length; ++g) assert.ok(points[g].x > points[g - 1].x, 'in time order');
  }
  // Months of 2024, each share row summing to 1.
  assert.deepEqual(trends.groups.map((g) => g.group),
                   [...Array(12).keys()].map((m) => '2024-' + String(m + 1).padStart(2, '0')));
  for (const g of trends.groups) assert.ok(Math.abs(g.share.reduce((a, b) => a + b, 0) - 1) < 1e-9);
  // The selected topic's line stands out, on its own axis.
  const k = shown[3].topic;
  await page.locator('#topics tbody tr[data-topic="' + k + '"]').click();
  assert.match(await page.locator('#trends-title').textContent(), new RegExp('topic ' + k + '$'));
  assert.equal(await page.locator('#trends path.trend.selected').getAttribute('data-topic'), String(k));
  const points = await trendValues(page, k);
  points.forEach((p, g) => assert.ok(Math.abs(p.v - trends.groups[g].share[k]) < 1e-4));
  const top = Math.max(...trends.groups.map((g) => g.share[k]));
  const ymax = Number(await page.locator('#trends').getAttribute('data-ymax'));
  assert.ok(ymax >= top && ymax < 2.5 * top, 'the axis fits the topic: ' + ymax + ' for ' + top);
  noErrorsNorOtherRequests(log);
  await page.close();
});

// The boxes of the map's labels as drawn: numbers, and the words shown.
async function labelBoxes(page) {
  return page.evaluate(() => {
    const box = (e) => { const b = e.getBoundingClientRect(); return { x1: b.left, x2: b.right, y1: b.top, y2: b.bottom }; };
    return {
      numbers: [...document.querySelectorAll('#map text.label')].filter((e) => getComputedStyle(e).display !== 'none')
          .map((e) => ({ k: e.textContent, ...box(e) })),
      words: [...document.querySelectorAll('#map text.words')].filter((e) => getComputedStyle(e).display !== 'none')
          .map((e) => ({ k: e.getAttribute('data-topic'), text: e.textContent, ...box(e) })),
    };
  });
}
function overlap(a, b) { return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2; }
function checkNoOverlap(boxes) {
  for (let i = 0; i < boxes.numbers.length; ++i)
    for (let j = i + 1; j < boxes.numbers.length; ++j)
      assert.ok(!overlap(boxes.numbers[i], boxes.numbers[j]),
                'numbers ' + boxes.numbers[i].k + ' and ' + boxes.numbers[j].k + ' overlap');
  for (let i = 0; i < boxes.words.length; ++i) {
    const a = boxes.words[i];
    for (let j = i + 1; j < boxes.words.length; ++j)
      assert.ok(!overlap(a, boxes.words[j]), 'words of ' + a.k + ' and ' + boxes.words[j].k + ' overlap');
    for (const n of boxes.numbers) assert.ok(!overlap(a, n), 'words of ' + a.k + ' cover number ' + n.k);
  }
}

test('at K 50 numbers and top words label the circles without overlapping, more on zoom', async () => {
  const { page, log } = await open('', url50);
  let boxes = await labelBoxes(page);
  // Every topic has its number in the map; those shown overlap none.
  const all = await page.locator('#map text.label').allTextContents();
  assert.deepEqual(all.map(Number).sort((a, b) => a - b), [...Array(K50).keys()]);
  assert.ok(boxes.numbers.length >= 10, 'numbers shown: ' + boxes.numbers.length);
  assert.ok(boxes.words.length >= 5, 'labels of words shown: ' + boxes.words.length);
  checkNoOverlap(boxes);
  for (const w of boxes.words) {
    const t = shown50.find((x) => String(x.topic) === w.k);
    assert.equal(w.text, t.words.slice(0, 3).map((x) => x.word).join(' \u00b7 '));
  }
  // Zooming in at a topic whose words are hidden (the one farthest from
  // its nearest neighbour) spreads the circles until its words fit.
  const shownIds = new Set(boxes.words.map((w) => Number(w.k)));
  const hidden = data50.topics.filter((t) => !shownIds.has(t.topic));
  assert.ok(hidden.length > 0, 'some labels of words wait for a zoom at K 50');
  const nearest = (t) => Math.min(...data50.topics.filter((u) => u !== t)
      .map((u) => Math.hypot(u.x - t.x, u.y - t.y)));
  const target = hidden.reduce((a, b) => (nearest(b) > nearest(a) ? b : a));
  const circle = page.locator('#map circle.topic[data-topic="' + target.topic + '"]');
  const r0 = Number(await circle.getAttribute('r'));
  let zooms = 0;
  while (!(await labelBoxes(page)).words.some((w) => Number(w.k) === target.topic) && zooms < 12) {
    const b = await circle.boundingBox();
    const r = Number(await circle.getAttribute('r'));
    await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
    await page.mouse.wheel(0, -200);
    await page.waitForFunction((a) => Number(document.querySelector(
        '#map circle.topic[data-topic="' + a.k + '"]').getAttribute('r')) !== a.r, { k: target.topic, r });
    ++zooms;
  }
  boxes = await labelBoxes(page);
  assert.ok(boxes.words.some((w) => Number(w.k) === target.topic), 'topic ' + target.topic + ' labelled on zoom');
  assert.ok(boxes.numbers.some((w) => Number(w.k) === target.topic), 'its number shown');
  checkNoOverlap(boxes);
  const zoom = Number((await page.locator('#zoom-level').textContent()).replace('%', '')) / 100;
  const r1 = Number(await circle.getAttribute('r'));
  assert.ok(Math.abs(r1 / r0 - zoom) < 0.01 * zoom, 'circles scale with the zoom');
  // The zoom buttons: 1.5 times each.
  await page.locator('#zoom-reset').click();
  for (let i = 0; i < 3; ++i) await page.locator('#zoom-in').click();
  assert.equal(await page.locator('#zoom-level').textContent(), '338%');
  checkNoOverlap(await labelBoxes(page));
  noErrorsNorOtherRequests(log);
  await page.close();
});

test('the wheel zooms about the pointer, a drag pans, and reset shows the whole map', async () => {
  const { page, log } = await open('', url50);
  const circle = page.locator('#map circle.topic').nth(7);
  const centre = async () => { const b = await circle.boundingBox(); return { x: b.x + b.width / 2, y: b.y + b.height / 2 }; };
  const c0 = await centre();
  // Zooming about the circle's centre keeps it in place.
  await page.mouse.move(c0.x, c0.y);
  await page.mouse.wheel(0, -300);
  await page.waitForFunction(() => document.getElementById('zoom-level').textContent !== '100%');
  const c1 = await centre();
  assert.ok(Math.abs(c1.x - c0.x) < 1 && Math.abs(c1.y - c0.y) < 1, 'zoomed about the pointer');
  assert.notEqual(await page.locator('#zoom-level').textContent(), '100%');
  // A drag from an empty corner moves everything by as much, selecting nothing.
  const map = await page.locator('#map').boundingBox();
  await page.mouse.move(map.x + 5, map.y + 5);
  await page.mouse.down();
  await page.mouse.move(map.x + 45, map.y + 35, { steps: 5 });
  await page.mouse.up();
  const c2 = await centre();
  assert.ok(Math.abs(c2.x - c1.x - 40) < 1 && Math.abs(c2.y - c1.y - 30) < 1, 'panned by the drag');
  assert.deepEqual(await selectedTopics(page), []);
  await page.locator('#zoom-reset').click();
  const c3 = await centre();
  assert.ok(Math.abs(c3.x - c0.x) < 0.5 && Math.abs(c3.y - c0.y) < 0.5);
  assert.equal(await page.locator('#zoom-level').textContent(), '100%');
  noErrorsNorOtherRequests(log);
  await page.close();
});

test('groups of labels are drawn as bars: the selected topic\'s share in each, or all stacked', async () => {
  assert.equal(labelTrends.bin, 'label');
  assert.deepEqual(labelTrends.groups.map((g) => g.group), ['Q1', 'Q2', 'Q3', 'Q4']);
  const k = shown50[4].topic;
  const { page, log } = await open('#topic=' + k, url50);
  assert.match(await page.locator('#trends-title').textContent(), new RegExp('by group: topic ' + k + '$'));
  const bars = await page.locator('#trends rect.share').evaluateAll((rs) => rs.map((r) => ({
    g: r.getAttribute('data-group'), w: Number(r.getAttribute('width')) })));
  assert.deepEqual(bars.map((b) => b.g), ['Q1', 'Q2', 'Q3', 'Q4']);
  const share = labelTrends.groups.map((g) => g.share[k]);
  bars.forEach((b, i) => assert.ok(Math.abs(b.w / bars[0].w - share[i] / share[0]) < 1e-5, b.g));
  await page.keyboard.press('Escape');
  assert.match(await page.locator('#trends-title').textContent(), /by group: all topics/);
  // Every group's bar: K50 segments summing to the whole share, 1.
  const segs = await page.locator('#trends rect.segment').count();
  assert.equal(segs, 4 * K50);
  noErrorsNorOtherRequests(log);
  await page.close();
});

test('Choosing K draws tune\'s scores against K, in the order of K, the picked K marked', async () => {
  const { page, log } = await open();
  assert.ok(await page.locator('#tune-panel').isVisible());
  const rows = tuned.rows.slice().sort((a, b) => a.topics - b.topics);
  assert.notDeepEqual(tuned.rows.map((r) => r.topics), rows.map((r) => r.topics), 'tune wrote them unsorted');
  let pickX = null;
  for (const key of ['heldout_perplexity', 'npmi', 'diversity']) {
    const panel = page.locator(`#tune g.tune-metric[data-metric="${key}"]`);
    const axis = await panel.evaluate((g) => ({
      y0: Number(g.getAttribute('data-y0')), y1: Number(g.getAttribute('data-y1')),
      lo: Number(g.getAttribute('data-lo')), hi: Number(g.getAttribute('data-hi')),
      ticks: [...g.querySelectorAll('.ytick')].map((t) => ({
        y: Number(t.querySelector('line').getAttribute('y1')), text: t.querySelector('text').textContent })),
    }));
    // The axis as written: its lowest tick at the bottom, its highest at the top.
    assert.ok(axis.y0 > axis.y1 && axis.hi > axis.lo, key);
    const first = axis.ticks[0], top = axis.ticks[axis.ticks.length - 1];
    assert.ok(Math.abs(Number(first.text) - axis.lo) < 1e-9 && Math.abs(first.y - axis.y0) < 1e-6, key);
    assert.ok(Math.abs(Number(top.text) - axis.hi) < 1e-9 && Math.abs(top.y - axis.y1) < 1e-6, key);
    const points = await panel.locator('circle.point').evaluateAll((cs) => cs.map((c) => ({
      k: Number(c.getAttribute('data-k')), x: Number(c.getAttribute('cx')), y: Number(c.getAttribute('cy')),
      picked: c.classList.contains('picked') })));
    assert.deepEqual(points.map((p) => p.k), rows.map((r) => r.topics), key + ': one point per K, by K');
    points.forEach((p, i) => {
      // Each point's height read back through the axis is tune's value.
      const v = axis.lo + (axis.y0 - p.y) / (axis.y0 - axis.y1) * (axis.hi - axis.lo);
      assert.ok(Math.abs(v - rows[i][key]) < 1e-9 * Math.max(1, Math.abs(rows[i][key])),
                `${key} at K=${p.k}: ${v} drawn, ${rows[i][key]} in tune's file`);
      if (i) assert.ok(p.x > points[i - 1].x, 'K grows to the right');
    });
    // The curve joins the points in the order of K.
    const d = await panel.locator('path.curve').getAttribute('d');
    const joints = [...d.matchAll(/[ML]([-\d.]+),([-\d.]+)/g)].map((m) => [Number(m[1]), Number(m[2])]);
    assert.equal(joints.length, points.length);
    joints.forEach(([x, y], i) => assert.ok(Math.abs(x - points[i].x) < 0.01 && Math.abs(y - points[i].y) < 0.01));
    const picked = points.filter((p) => p.picked);
    assert.deepEqual(picked.map((p) => p.k), [tuned.pick], key + ': the picked K marked, alone');
    if (pickX === null) pickX = picked[0].x;
    assert.ok(Math.abs(picked[0].x - pickX) < 1e-9);
  }
  const line = page.locator('#tune path.pick');
  assert.equal(await line.count(), 1);
  assert.equal(Number(await line.getAttribute('data-k')), tuned.pick);
  const xs = [...(await line.getAttribute('d')).matchAll(/[ML]([-\d.]+),/g)].map((m) => Number(m[1]));
  assert.equal(xs.length, 6, 'a dashed segment through each of the three panels');
  for (const x of xs) assert.ok(Math.abs(x - pickX) < 0.01, 'the pick\'s line through its points');
  assert.equal(await page.locator('#tune text.pick').textContent(), 'picked K = ' + tuned.pick);
  assert.equal(await page.locator('#tune-reason').textContent(), 'Picked: ' + tuned.reason + '.');
  noErrorsNorOtherRequests(log);
  await page.close();
  // A report without --tune shows no such section.
  const other = await open('', url50);
  assert.equal(await other.page.locator('#tune-panel').isVisible(), false);
  assert.equal(await other.page.locator('#tune circle').count(), 0);
  await other.page.close();
});
