#include "report/report_page.h"

namespace report {

namespace {

// Everything before the data: the document head with its styles, and the
// body's fixed elements, which the script fills in.
const char kHead[] = R"page(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Topics: btm-cli report</title>
<link rel="icon" href="data:,">
<style>
:root { --ink: #1f2430; --muted: #6b7280; --line: #e5e7eb; --accent: #c2410c;
        --topic: #2563eb; --hold: #0f766e; --bar: #1d4ed8; --bar-light: #f59e0b; --bg: #fafaf9; }
* { box-sizing: border-box; }
body { margin: 0; padding: 16px 24px 40px; font: 14px/1.45 system-ui, -apple-system, "Segoe UI",
       Roboto, "Helvetica Neue", Arial, sans-serif; color: var(--ink); background: var(--bg); }
h1 { font-size: 20px; margin: 0 0 2px; }
h2 { font-size: 16px; margin: 0 0 8px; }
.muted, .note { color: var(--muted); }
.note { font-size: 12px; margin: 6px 0 0; }
main { display: grid; grid-template-columns: minmax(320px, 560px) minmax(380px, 1fr); gap: 20px;
       margin-top: 12px; }
@media (max-width: 980px) { main { grid-template-columns: 1fr; } }
section { background: #fff; border: 1px solid var(--line); border-radius: 8px; padding: 12px 14px; }
#map { width: 100%; height: auto; display: block; }
#map .axis { stroke: var(--line); stroke-width: 1; }
#map .axis-label { fill: var(--muted); font-size: 11px; }
#map circle.topic { fill: var(--topic); fill-opacity: 0.22; stroke: var(--topic); stroke-opacity: 0.6;
                    stroke-width: 1; cursor: pointer; transition: fill-opacity 0.12s; }
#map circle.topic:hover { fill-opacity: 0.4; }
#map circle.topic.selected { fill: var(--accent); stroke: var(--accent); fill-opacity: 0.55;
                             stroke-width: 2; }
#map.hovering circle.topic { fill-opacity: 0.05; stroke-opacity: 0.2; }
#map.hovering circle.topic.holds { fill: var(--hold); stroke: var(--hold); stroke-opacity: 1; }
#map text.label { font-size: 11px; text-anchor: middle; dominant-baseline: central;
                  pointer-events: none; fill: var(--ink); }
#map.hovering text.label { fill-opacity: 0.35; }
#map.hovering text.label.holds { fill-opacity: 1; font-weight: 600; }
.controls { display: flex; align-items: center; gap: 10px; margin: 4px 0 6px; }
.controls input { width: 220px; }
#lambda-value { font-variant-numeric: tabular-nums; min-width: 3em; }
.legend { font-size: 12px; color: var(--muted); margin: 0 0 6px; }
.swatch { display: inline-block; width: 12px; height: 10px; vertical-align: -1px; margin: 0 3px 0 8px; }
#bars { width: 100%; display: block; }
#bars text { font-size: 12px; }
#bars .word { text-anchor: end; dominant-baseline: central; }
#bars .bar rect.pwz { fill: var(--bar); }
#bars .bar rect.pw { fill: var(--bar-light); fill-opacity: 0.75; }
#bars .bar:hover text { font-weight: 600; }
#bars .bar rect.hit { fill: transparent; }
#bars .tick line { stroke: var(--line); }
#bars .tick text { fill: var(--muted); font-size: 10px; text-anchor: middle; }
#docs { margin: 0; padding-left: 0; list-style: none; }
#docs li { padding: 6px 0; border-top: 1px solid var(--line); display: flex; gap: 10px; }
#docs li:first-child { border-top: 0; }
#docs .p { font-variant-numeric: tabular-nums; color: var(--accent); min-width: 4em; }
#docs .line { color: var(--muted); min-width: 6em; font-size: 12px; padding-top: 1px; }
#docs .text { white-space: pre-wrap; overflow-wrap: anywhere; }
.wide { margin-top: 20px; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: 4px 8px; border-bottom: 1px solid var(--line); vertical-align: top; }
th { font-size: 12px; color: var(--muted); font-weight: 600; }
td.num { font-variant-numeric: tabular-nums; text-align: right; white-space: nowrap; }
th.num { text-align: right; }
tbody tr { cursor: pointer; }
tbody tr:hover { background: #f3f4f6; }
tbody tr.selected { background: #fff1e6; }
kbd { border: 1px solid var(--line); border-bottom-width: 2px; border-radius: 3px; padding: 0 4px;
      font-size: 11px; background: #fff; }
</style>
</head>
<body>
<header>
<h1>Topics</h1>
<div id="summary" class="muted"></div>
</header>
<main>
<section id="map-panel">
<h2>Topic map</h2>
<svg id="map" viewBox="0 0 560 560" role="img" aria-label="map of the topics"></svg>
<p class="note">Each circle is a topic, its area proportional to p(z). Topics lie apart as their word
distributions differ: classical multidimensional scaling of the Jensen&ndash;Shannon distances
&radic;JSD between their p(w|z) (natural logarithms). Click a topic to select it;
<kbd>&larr;</kbd> <kbd>&rarr;</kbd> move through the topics in the order of the table.</p>
</section>
<section id="words-panel">
<h2 id="topic-title"></h2>
<div class="controls">
<label for="lambda">relevance &lambda;</label>
<input type="range" id="lambda" min="0" max="1" step="0.01">
<output id="lambda-value" for="lambda"></output>
</div>
<p class="legend">Ranked by relevance = &lambda;&middot;log p(w|z) + (1&minus;&lambda;)&middot;log(p(w|z)/p(w)),
among the topic's top words.<br><span class="swatch" style="background:#1d4ed8"></span>p(w|z) in this
topic<span class="swatch" style="background:#f59e0b"></span>p(w) corpus-wide, &Sigma;<sub>k</sub> p(z=k) p(w|z=k).
Hover a word to see the topics that hold it on the map.</p>
<svg id="bars" role="img" aria-label="the selected topic's words"></svg>
</section>
</main>
<section id="docs-panel" class="wide" hidden>
<h2 id="docs-title">Top documents</h2>
<ol id="docs"></ol>
</section>
<section id="table-panel" class="wide">
<h2>All topics</h2>
<table id="topics">
<thead><tr id="topics-head"></tr></thead>
<tbody></tbody>
</table>
</section>
<script type="application/json" id="report-data">)page";

// Everything after the data: the script that renders it. Texts and words
// go into the page as text nodes and attribute values only, never as markup.
const char kTail[] = R"page(</script>
<script>
(function () {
  'use strict';
  var data = JSON.parse(document.getElementById('report-data').textContent);
  var NS = 'http://www.w3.org/2000/svg';
  var topics = data.topics;          // in the order of the table: by descending p(z)
  var n = topics.length;
  var state = { sel: 0, lambda: data.lambda, hover: -1 };

  function svg(name, attrs, parent) {
    var e = document.createElementNS(NS, name);
    for (var a in attrs) e.setAttribute(a, attrs[a]);
    if (parent) parent.appendChild(e);
    return e;
  }
  function el(name, text, parent, cls) {
    var e = document.createElement(name);
    if (text !== undefined && text !== null) e.textContent = text;
    if (cls) e.className = cls;
    if (parent) parent.appendChild(e);
    return e;
  }
  function clear(e) { while (e.firstChild) e.removeChild(e.firstChild); }
  function fixed(v, d) { return v === null || v === undefined ? '\u2013' : v.toFixed(d); }
  function prob(v) { return v === 0 ? '0' : v >= 0.001 ? v.toFixed(4) : v.toExponential(2); }

  // Which topics hold each word among their top words, with its p(w|z) there.
  var holders = data.words.map(function () { return []; });
  topics.forEach(function (t, i) {
    t.words.forEach(function (w, j) { holders[w].push({ topic: i, p: t.p[j] }); });
  });

  // The header line.
  var summary = document.getElementById('summary');
  summary.textContent = data.K + ' topics over ' + data.W + ' words \u00b7 top ' + data.top +
      ' words per topic \u00b7 model ' + data.model;

  // The map: MDS coordinates scaled into the square, circle area by p(z).
  var mapSvg = document.getElementById('map');
  var SIZE = 560;
  var maxPz = 0;
  topics.forEach(function (t) { maxPz = Math.max(maxPz, t.p_z); });
  var rMax = Math.max(12, Math.min(60, SIZE * 0.42 / Math.sqrt(Math.max(n, 1))));
  var pad = rMax + 6;
  var minX = Infinity, maxX = -Infinity, minY = Infinity, maxY = -Infinity;
  topics.forEach(function (t) {
    var x = t.x || 0, y = t.y || 0;
    minX = Math.min(minX, x); maxX = Math.max(maxX, x);
    minY = Math.min(minY, y); maxY = Math.max(maxY, y);
  });
  var span = Math.max(maxX - minX, maxY - minY);
  var scale = span > 0 ? (SIZE - 2 * pad) / span : 0;
  var offX = (SIZE - (maxX - minX) * scale) / 2, offY = (SIZE - (maxY - minY) * scale) / 2;
  function px(x) { return offX + ((x || 0) - minX) * scale; }
  function py(y) { return SIZE - (offY + ((y || 0) - minY) * scale); }  // upwards
  if (scale > 0) {
    svg('line', { x1: 0, x2: SIZE, y1: py(0), y2: py(0), 'class': 'axis' }, mapSvg);
    svg('line', { x1: px(0), x2: px(0), y1: 0, y2: SIZE, 'class': 'axis' }, mapSvg);
    svg('text', { x: SIZE - 4, y: py(0) - 4, 'text-anchor': 'end', 'class': 'axis-label' }, mapSvg)
        .textContent = 'axis 1';
    svg('text', { x: px(0) + 4, y: 12, 'class': 'axis-label' }, mapSvg).textContent = 'axis 2';
  }
  var circles = [], labels = [];
  // Larger circles first, so that smaller ones stay on top and clickable.
  var drawOrder = topics.map(function (t, i) { return i; });
  drawOrder.sort(function (a, b) { return topics[b].p_z - topics[a].p_z || a - b; });
  drawOrder.forEach(function (i) {
    var t = topics[i];
    var r = Math.max(3, rMax * Math.sqrt(t.p_z / maxPz));
    var c = svg('circle', { cx: px(t.x), cy: py(t.y), r: r, 'class': 'topic', 'data-topic': t.topic },
                mapSvg);
    svg('title', {}, c).textContent = 'topic ' + t.topic + ', p(z) = ' + t.p_z.toFixed(4);
    c.addEventListener('click', function () { select(i); });
    var l = svg('text', { x: px(t.x), y: py(t.y), 'class': 'label' }, mapSvg);
    l.textContent = String(t.topic);
    circles[i] = c;
    labels[i] = l;
  });

  // Hovering a word: the topics whose top words hold it stand out, the
  // more opaque the higher its p(w|z) there.
  function highlightWord(w) {
    state.hover = w;
    var list = w >= 0 ? holders[w] : [];
    var top = 0;
    list.forEach(function (h) { top = Math.max(top, h.p); });
    mapSvg.classList.toggle('hovering', w >= 0);
    circles.forEach(function (c, i) {
      c.classList.remove('holds');
      c.style.fillOpacity = '';
      labels[i].classList.remove('holds');
    });
    list.forEach(function (h) {
      circles[h.topic].classList.add('holds');
      circles[h.topic].style.fillOpacity = String(0.15 + 0.8 * h.p / top);
      labels[h.topic].classList.add('holds');
    });
  }

  // relevance = lambda log p(w|z) + (1 - lambda) log(p(w|z) / p(w)); equal
  // values: higher p(w|z) first, then the word's index.
  function ranked(t, lambda) {
    var rows = t.words.map(function (w, j) {
      var p = t.p[j], pw = data.p_w[w];
      return { w: w, p: p, pw: pw, r: lambda * Math.log(p) + (1 - lambda) * Math.log(p / pw) };
    });
    rows.sort(function (a, b) { return b.r - a.r || b.p - a.p || a.w - b.w; });
    return rows;
  }

  var barsSvg = document.getElementById('bars');
  function renderBars() {
    var t = topics[state.sel];
    var rows = ranked(t, state.lambda);
    var WIDTH = 620, LABEL = 150, ROW = 19, TOP = 4, AXIS = 22;
    var height = TOP + rows.length * ROW + AXIS;
    barsSvg.setAttribute('viewBox', '0 0 ' + WIDTH + ' ' + height);
    barsSvg.setAttribute('height', height);
    clear(barsSvg);
    var max = 0;
    rows.forEach(function (r) { max = Math.max(max, r.p, r.pw); });
    var sx = (WIDTH - LABEL - 16) / (max || 1);
    [0, 0.25, 0.5, 0.75, 1].forEach(function (f) {
      var g = svg('g', { 'class': 'tick' }, barsSvg);
      var x = LABEL + f * max * sx;
      svg('line', { x1: x, x2: x, y1: TOP, y2: height - AXIS + 2 }, g);
      svg('text', { x: x, y: height - 6 }, g).textContent = prob(f * max);
    });
    rows.forEach(function (r, i) {
      var y = TOP + i * ROW;
      var word = data.words[r.w];
      var g = svg('g', { 'class': 'bar', 'data-word': word, 'data-rank': i }, barsSvg);
      svg('rect', { x: 0, y: y, width: WIDTH, height: ROW, 'class': 'hit' }, g);
      svg('text', { x: LABEL - 8, y: y + ROW / 2, 'class': 'word' }, g).textContent = word;
      svg('rect', { x: LABEL, y: y + 2, width: Math.max(0.5, r.p * sx), height: ROW - 4,
                    'class': 'pwz' }, g);
      svg('rect', { x: LABEL, y: y + 7, width: Math.max(0.5, r.pw * sx), height: ROW - 14,
                    'class': 'pw' }, g);
      svg('title', {}, g).textContent = word + '\np(w|z) = ' + prob(r.p) + '\np(w) = ' + prob(r.pw) +
          '\nrelevance = ' + r.r.toFixed(3);
      g.addEventListener('mouseenter', function () { highlightWord(r.w); });
      g.addEventListener('mouseleave', function () { highlightWord(-1); });
    });
    if (state.hover >= 0) highlightWord(-1);
  }

  // The table of all topics.
  // A background topic (its words the corpus's frequencies) says so.
  function topicName(t) { return t.background ? t.topic + ' (background)' : String(t.topic); }
  var head = document.getElementById('topics-head');
  var hasNpmi = data.coherence_top !== null;
  el('th', 'topic', head, 'num');
  el('th', 'p(z)', head, 'num');
  if (hasNpmi) el('th', 'NPMI (top ' + data.coherence_top + ')', head, 'num');
  el('th', 'top words', head);
  var tbody = document.querySelector('#topics tbody');
  var rowsEl = topics.map(function (t, i) {
    var tr = el('tr', null, tbody);
    tr.setAttribute('data-topic', t.topic);
    el('td', topicName(t), tr, 'num');
    el('td', t.p_z.toFixed(4), tr, 'num');
    if (hasNpmi) el('td', fixed(t.npmi, 3), tr, 'num');
    el('td', t.words.slice(0, 10).map(function (w) { return data.words[w]; }).join(' '), tr, 'words');
    tr.addEventListener('click', function () { select(i); });
    return tr;
  });

  // The selected topic's top documents, when the report has texts.
  var docsPanel = document.getElementById('docs-panel');
  var docsList = document.getElementById('docs');
  function renderDocs() {
    var t = topics[state.sel];
    if (!t.docs) return;
    docsPanel.hidden = false;
    document.getElementById('docs-title').textContent =
        'Top documents of topic ' + t.topic + ' by p(z|d)';
    clear(docsList);
    if (t.docs.length === 0) el('li', 'No document of the corpus weighs in this topic.', docsList, 'muted');
    t.docs.forEach(function (d) {
      var li = el('li', null, docsList);
      el('span', d.p.toFixed(4), li, 'p');
      el('span', 'doc ' + d.doc, li, 'line');
      el('span', d.text, li, 'text');
    });
  }

  function select(i) {
    if (!(i >= 0 && i < n)) return;
    state.sel = i;
    var t = topics[i];
    circles.forEach(function (c, j) { c.classList.toggle('selected', j === i); });
    rowsEl.forEach(function (r, j) { r.classList.toggle('selected', j === i); });
    document.getElementById('topic-title').textContent =
        'Topic ' + topicName(t) + ' \u00b7 p(z) = ' + t.p_z.toFixed(4) +
        (hasNpmi ? ' \u00b7 NPMI ' + fixed(t.npmi, 3) : '');
    renderBars();
    renderDocs();
    var hash = '#topic=' + t.topic;
    if (location.hash !== hash) location.replace(hash);
  }

  function fromHash() {
    var m = /^#topic=(\d+)$/.exec(location.hash);
    if (!m) return -1;
    var k = Number(m[1]);
    for (var i = 0; i < n; ++i) if (topics[i].topic === k) return i;
    return -1;
  }

  var slider = document.getElementById('lambda');
  var lambdaOut = document.getElementById('lambda-value');
  slider.value = String(state.lambda);
  lambdaOut.textContent = state.lambda.toFixed(2);
  slider.addEventListener('input', function () {
    state.lambda = Number(slider.value);
    lambdaOut.textContent = state.lambda.toFixed(2);
    renderBars();
  });

  // Left and right arrows step through the topics in the table's order,
  // wherever the focus is (the slider still moves with up and down).
  document.addEventListener('keydown', function (e) {
    if (e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
    if (e.key === 'ArrowRight' || e.key === 'ArrowLeft') {
      e.preventDefault();
      select(Math.min(n - 1, Math.max(0, state.sel + (e.key === 'ArrowRight' ? 1 : -1))));
    }
  });
  window.addEventListener('hashchange', function () {
    var i = fromHash();
    if (i >= 0 && i !== state.sel) select(i);
  });

  if (n > 0) select(Math.max(0, fromHash()));
})();
</script>
</body>
</html>
)page";

}  // namespace

std::string script_json(const nlohmann::json& data) {
  const std::string text = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size() + text.size() / 64);
  for (char c : text) {
    if (c == '<') out += "\\u003c";
    else out.push_back(c);
  }
  return out;
}

void write_report_page(const nlohmann::json& data, std::ostream& out) {
  out << kHead << script_json(data) << kTail;
}

}  // namespace report
