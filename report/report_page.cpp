/*
 * Streams a report as one HTML page with its styles and script inline: fixed markup, the report's
 * data as JSON inside a script element, then the code that draws it in the browser. The two
 * constants meet around that JSON, the first ending just after the element's opening tag and the
 * second starting with its closing tag. In the browser, the script parses the JSON, draws the
 * table, map and tune curves, and finally calls select, which redraws the bars, documents and
 * trends on each selection. Its state object shares the selected topic, lambda and pinned word
 * between these views, so the JSON's keys must match those report_data builds.
 */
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
main { display: grid; grid-template-columns: minmax(320px, 600px) minmax(380px, 1fr); gap: 20px;
       margin-top: 12px; }
@media (max-width: 980px) { main { grid-template-columns: 1fr; } }
section { background: #fff; border: 1px solid var(--line); border-radius: 8px; padding: 12px 14px; }
#map-panel { position: relative; }
.toolbar { display: flex; gap: 6px; align-items: center; margin: 0 0 6px; flex-wrap: wrap; }
.toolbar button, th button { font: inherit; font-size: 12px; border: 1px solid var(--line);
       background: #fff; border-radius: 4px; padding: 1px 8px; cursor: pointer; color: var(--ink); }
.toolbar button:hover { background: #f3f4f6; }
#zoom-level { font-size: 12px; color: var(--muted); font-variant-numeric: tabular-nums; }
#map { width: 100%; height: auto; display: block; cursor: grab; touch-action: none;
       border: 1px solid var(--line); border-radius: 4px; }
#map.dragging { cursor: grabbing; }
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
                  pointer-events: none; fill: var(--ink); font-weight: 600; }
#map text.words { font-size: 10.5px; text-anchor: middle; dominant-baseline: central;
                  pointer-events: none; fill: #374151; }
#map text.words.hidden, #map text.label.hidden { display: none; }
#map.hovering text.label, #map.hovering text.words { fill-opacity: 0.35; }
#map.hovering text.label.holds { fill-opacity: 1; }
#size-legend { pointer-events: none; }
#size-legend circle { fill: none; stroke: var(--muted); stroke-dasharray: 2 2; }
#size-legend text { fill: var(--muted); font-size: 10px; }
#size-legend rect { fill: #fff; fill-opacity: 0.85; stroke: var(--line); }
#preview { position: absolute; pointer-events: none; background: #fff; border: 1px solid var(--line);
           border-radius: 6px; box-shadow: 0 2px 8px rgba(0,0,0,0.12); padding: 6px 9px;
           font-size: 12px; max-width: 260px; z-index: 2; }
#preview b { display: block; margin-bottom: 2px; }
.controls { display: flex; align-items: center; gap: 10px; margin: 4px 0 6px; }
.controls input { width: 220px; }
.controls[hidden] { display: none; }
#lambda-value { font-variant-numeric: tabular-nums; min-width: 3em; }
.legend { font-size: 12px; color: var(--muted); margin: 0 0 6px; }
.swatch { display: inline-block; width: 12px; height: 10px; vertical-align: -1px; margin: 0 3px 0 8px; }
#bars { width: 100%; display: block; }
#bars text { font-size: 12px; }
#bars .word { text-anchor: end; dominant-baseline: central; }
#bars .bar rect.pwz { fill: var(--bar); }
#bars .bar rect.pw { fill: var(--bar-light); fill-opacity: 0.75; }
#bars .bar rect.sal { fill: var(--hold); }
#bars .bar:hover text, #bars .bar.pinned text { font-weight: 600; }
#bars .bar rect.hit { fill: transparent; }
#bars .bar.pinned rect.hit { fill: #ecfdf5; }
#bars .tick line { stroke: var(--line); }
#bars .tick text, #trends .tick text, #tune .tick text { fill: var(--muted); font-size: 10px; text-anchor: middle; }
#trends { width: 100%; display: block; }
#trends .tick line { stroke: var(--line); }
#trends .ytick text, #tune .ytick text { text-anchor: end; dominant-baseline: central; }
#trends path.trend { fill: none; stroke: #94a3b8; stroke-opacity: 0.45; stroke-width: 1; }
#trends path.trend.selected { stroke: var(--accent); stroke-opacity: 1; stroke-width: 2.5; }
#trends rect.share { fill: var(--accent); }
#trends text.group { font-size: 11px; text-anchor: end; dominant-baseline: central; }
#trends rect.segment { stroke: #fff; stroke-width: 0.5; }
#trends rect.segment.selected { stroke: var(--ink); stroke-width: 1.5; }
#tune { width: 100%; display: block; }
#tune .tick line { stroke: var(--line); }
#tune text.metric { font-size: 12px; font-weight: 600; fill: var(--ink); }
#tune text.none { fill: var(--muted); font-size: 12px; }
#tune path.curve { fill: none; stroke: var(--topic); stroke-width: 2; }
#tune circle.point { fill: #fff; stroke: var(--topic); stroke-width: 2; }
#tune circle.point.picked { fill: var(--accent); stroke: var(--accent); }
#tune path.pick { fill: none; stroke: var(--accent); stroke-width: 1.5; stroke-dasharray: 5 4; }
#tune text.pick { fill: var(--accent); font-size: 11px; font-weight: 600; text-anchor: middle; }
#tune .ktick.picked text { fill: var(--accent); font-weight: 600; }
#tune-reason { margin: 8px 0 0; }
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
th button { border: 0; padding: 0; background: none; color: inherit; font-weight: 600; }
th[aria-sort="ascending"] button::after { content: " \25b2"; }
th[aria-sort="descending"] button::after { content: " \25bc"; }
td.num { font-variant-numeric: tabular-nums; text-align: right; white-space: nowrap; }
th.num { text-align: right; }
tbody tr { cursor: pointer; }
tbody tr:hover { background: #f3f4f6; }
tbody tr.selected { background: #fff1e6; }
tbody tr.match td.words { background: #ecfdf5; }
mark { background: #a7f3d0; }
#search { width: 240px; font: inherit; padding: 2px 6px; }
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
<div class="toolbar">
<button type="button" id="zoom-in" title="zoom in">+</button>
<button type="button" id="zoom-out" title="zoom out">&minus;</button>
<button type="button" id="zoom-reset" title="the whole map">reset</button>
<span id="zoom-level">100%</span>
<button type="button" id="overview-button" title="no topic selected (Esc)">overview</button>
</div>
<svg id="map" viewBox="0 0 600 600" role="img" aria-label="map of the topics"></svg>
<div id="preview" hidden></div>
<p class="note">Each circle is a topic, its area proportional to p(z), the topic's share of the
terms; labelled with its number and its top words where they fit without overlap (zoom in for
more; hovering a circle names it). Topics lie apart as their word distributions differ: classical multidimensional scaling of
the Jensen&ndash;Shannon distances &radic;JSD between their p(w|z) (natural logarithms). Hover a
topic for its words, click to select it; wheel or buttons zoom, drag pans;
<kbd>&larr;</kbd> <kbd>&rarr;</kbd> move through the topics in the order of the table,
<kbd>Esc</kbd> returns to the overview.</p>
</section>
<section id="words-panel">
<h2 id="topic-title"></h2>
<div class="controls" id="lambda-controls">
<label for="lambda">relevance &lambda;</label>
<input type="range" id="lambda" min="0" max="1" step="0.01">
<output id="lambda-value" for="lambda"></output>
</div>
<p class="legend" id="bars-legend"></p>
<svg id="bars" role="img" aria-label="the words of the selected topic, or the most salient words"></svg>
</section>
</main>
<section id="trends-panel" class="wide" hidden>
<h2 id="trends-title"></h2>
<p class="legend" id="trends-legend"></p>
<svg id="trends" role="img" aria-label="the topics' shares per group"></svg>
</section>
<section id="docs-panel" class="wide" hidden>
<h2 id="docs-title">Top documents</h2>
<ol id="docs"></ol>
</section>
<section id="table-panel" class="wide">
<h2>All topics</h2>
<div class="toolbar">
<label for="search">find a word</label>
<input type="search" id="search" placeholder="a word of the topics" autocomplete="off">
<span id="search-result" class="muted"></span>
</div>
<table id="topics">
<thead><tr id="topics-head"></tr></thead>
<tbody></tbody>
</table>
</section>
<section id="tune-panel" class="wide" hidden>
<h2>Choosing K</h2>
<p class="legend" id="tune-legend"></p>
<svg id="tune" role="img" aria-label="btm-cli tune's scores against the number of topics K"></svg>
<p id="tune-reason"></p>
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
  var topics = data.topics;          // in the order of p(z), descending
  var n = topics.length;
  // sel: the selected topic's index in `topics`, -1 for the overview;
  // word: a word pinned by a click among the bars, -1 for none.
  var state = { sel: -1, lambda: data.lambda, hover: -1, word: -1 };
  var indexOf = {};                  // topic id -> index in `topics`
  topics.forEach(function (t, i) { indexOf[t.topic] = i; });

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
  // A background topic (its words the corpus's frequencies) says so.
  function topicName(t) { return t.background ? t.topic + ' (background)' : String(t.topic); }
  function topWords(t, m) { return t.words.slice(0, m).map(function (w) { return data.words[w]; }); }

  // Round axis ticks: a step of 1, 2 or 5 times a power of ten giving about
  // `count` intervals from `lo` to `hi`; the axis starts at the last tick at
  // or below lo and ends at the first at or above hi (equal ends are
  // widened by 5%, so that a flat curve sits in the middle). Values are
  // written with the step's decimals.
  function niceRange(lo, hi, count) {
    if (!(hi > lo)) {
      var pad = Math.abs(hi) > 0 ? Math.abs(hi) * 0.05 : 1;
      lo -= pad;
      hi += pad;
    }
    var raw = (hi - lo) / count, mag = Math.pow(10, Math.floor(Math.log10(raw)));
    var step = [1, 2, 5, 10].map(function (m) { return m * mag; })
        .filter(function (s) { return s >= raw * (1 - 1e-9); })[0];
    var decimals = Math.max(0, -Math.floor(Math.log10(step) + 1e-9));
    var first = Math.floor(lo / step + 1e-9), last = Math.ceil(hi / step - 1e-9), ticks = [];
    for (var i = first; i <= last; ++i) ticks.push({ v: i * step, text: (i * step).toFixed(decimals) });
    return { start: first * step, end: last * step, ticks: ticks };
  }
  // The same from 0 up to `max`.
  function niceTicks(max, count) { return niceRange(0, max > 0 ? max : 1, count); }

  // Which topics hold each word among the words the page has of them, with
  // its p(w|z) there.
  var holders = data.words.map(function () { return []; });
  topics.forEach(function (t, i) {
    t.words.forEach(function (w, j) { holders[w].push({ topic: i, p: t.p[j] }); });
  });
  // The topics of each salient word by p(z|w).
  var salientTopics = {};
  data.salient.forEach(function (s) {
    salientTopics[s.w] = s.z.map(function (z) { return { topic: indexOf[z[0]], p: z[1] }; });
  });

  // The header line.
  var summary = document.getElementById('summary');
  summary.textContent = data.K + ' topics over ' + data.W + ' words \u00b7 top ' + data.top +
      ' words per topic \u00b7 model ' + data.model;

  // The map: MDS coordinates scaled into the square, circle area by p(z);
  // zoom and pan move and scale the circles (not the text, which keeps
  // its size, so that more labels fit as one zooms in).
  var mapSvg = document.getElementById('map');
  var SIZE = 600;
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
  function radius(pz) { return Math.max(3, rMax * Math.sqrt(pz / maxPz)); }
  var view = { s: 1, tx: 0, ty: 0 };  // screen = base * s + t
  var axisX = svg('line', { 'class': 'axis' }, mapSvg), axisY = svg('line', { 'class': 'axis' }, mapSvg);
  var axisXLabel = svg('text', { 'text-anchor': 'end', 'class': 'axis-label' }, mapSvg);
  var axisYLabel = svg('text', { 'class': 'axis-label' }, mapSvg);
  axisXLabel.textContent = 'axis 1';
  axisYLabel.textContent = 'axis 2';
  var circleLayer = svg('g', {}, mapSvg), labelLayer = svg('g', {}, mapSvg);
  var circles = [], labels = [], wordLabels = [];
  // Larger circles first, so that smaller ones stay on top and clickable.
  var drawOrder = topics.map(function (t, i) { return i; });
  drawOrder.sort(function (a, b) { return topics[b].p_z - topics[a].p_z || a - b; });
  var preview = document.getElementById('preview');
  var mapPanel = document.getElementById('map-panel');
  drawOrder.forEach(function (i) {
    var t = topics[i];
    var c = svg('circle', { 'class': 'topic', 'data-topic': t.topic }, circleLayer);
    c.addEventListener('click', function () { if (!dragMoved) select(i); });
    c.addEventListener('mouseenter', function () { showPreview(i); });
    c.addEventListener('mousemove', movePreview);
    c.addEventListener('mouseleave', function () { preview.hidden = true; });
    circles[i] = c;
  });
  drawOrder.forEach(function (i) {
    var t = topics[i];
    var l = svg('text', { 'class': 'label', 'data-topic': t.topic }, labelLayer);
    l.textContent = String(t.topic);
    labels[i] = l;
    var wl = svg('text', { 'class': 'words', 'data-topic': t.topic }, labelLayer);
    wl.textContent = topWords(t, 3).join(' \u00b7 ');
    wordLabels[i] = wl;
  });
  // The legend of circle size: round shares of the terms, drawn as the map
  // draws them.
  var legendValues = [];
  (function () {
    var v = Math.pow(10, Math.floor(Math.log10(maxPz)));
    var nice = [];
    for (var e = v * 10; e > maxPz / 1000; e /= 10) [5, 2, 1].forEach(function (m) { nice.push(m * e / 10); });
    nice = nice.filter(function (x) { return x <= maxPz * (1 + 1e-9); });
    nice.forEach(function (x) {
      if (legendValues.length < 3 && (legendValues.length === 0 ||
                                      x <= legendValues[legendValues.length - 1] / 3))
        legendValues.push(x);
    });
  })();
  var legend = svg('g', { id: 'size-legend' }, mapSvg);
  function pct(v) { var p = v * 100; return (p >= 1 ? String(Math.round(p * 10) / 10) : String(+p.toPrecision(2))) + '%'; }
  function drawLegend() {
    clear(legend);
    var r0 = radius(legendValues[0] || maxPz) * view.s;
    r0 = Math.min(r0, 70);
    var k = r0 / (radius(legendValues[0] || maxPz) * view.s);  // shrinks a huge legend alike
    var w = Math.max(2 * r0 + 62, 124), h = 2 * r0 + 26;
    var x0 = SIZE - w - 4, y0 = SIZE - h - 4;
    svg('rect', { x: x0, y: y0, width: w, height: h, rx: 4 }, legend);
    svg('text', { x: x0 + 6, y: y0 + 12 }, legend).textContent = 'p(z), share of terms' + (k < 1 ? ' (\u00d7' + k.toFixed(2) + ')' : '');
    var base = y0 + h - 6;
    legendValues.forEach(function (v) {
      var r = radius(v) * view.s * k;
      svg('circle', { cx: x0 + 6 + r0, cy: base - r, r: r, 'data-value': v, 'data-scale': k }, legend);
      svg('text', { x: x0 + 10 + 2 * r0, y: base - 2 * r + 4 }, legend).textContent = pct(v);
    });
  }

  function boxOverlaps(a, b) {
    return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
  }
  var wordWidths = null;
  // Places the circles and labels for the current zoom: a topic's number
  // at its centre unless it would cover another's, its top words below it,
  // else above, right or left of it, at the first of these places where
  // they overlap no number, no other shown words and stay inside the map
  // (larger topics first). Zooming in spreads the circles, and more fit.
  function layout() {
    var s = view.s;
    function sx(x) { return px(x) * s + view.tx; }
    function sy(y) { return py(y) * s + view.ty; }
    if (scale > 0) {
      var ay = sy(0), ax = sx(0);
      axisX.setAttribute('x1', 0); axisX.setAttribute('x2', SIZE);
      axisX.setAttribute('y1', ay); axisX.setAttribute('y2', ay);
      axisY.setAttribute('x1', ax); axisY.setAttribute('x2', ax);
      axisY.setAttribute('y1', 0); axisY.setAttribute('y2', SIZE);
      axisXLabel.setAttribute('x', SIZE - 4); axisXLabel.setAttribute('y', ay - 4);
      axisYLabel.setAttribute('x', ax + 4); axisYLabel.setAttribute('y', 12);
    }
    if (!wordWidths) wordWidths = wordLabels.map(function (l) { return l.getComputedTextLength(); });
    topics.forEach(function (t, i) {
      var cx = sx(t.x), cy = sy(t.y);
      circles[i].setAttribute('cx', cx);
      circles[i].setAttribute('cy', cy);
      circles[i].setAttribute('r', radius(t.p_z) * s);
      labels[i].setAttribute('x', cx);
      labels[i].setAttribute('y', cy);
    });
    // Numbers first, larger topics first: one that would cover a number
    // already placed waits for a zoom (the preview names it meanwhile).
    var numberBoxes = [];
    drawOrder.forEach(function (i) {
      var t = topics[i];
      var cx = sx(t.x), cy = sy(t.y);
      var half = 3.5 * String(t.topic).length + 1;
      var box = { x1: cx - half, x2: cx + half, y1: cy - 7, y2: cy + 7 };
      var fits = !numberBoxes.some(function (b) { return boxOverlaps(b, box); });
      labels[i].classList.toggle('hidden', !fits);
      if (fits) numberBoxes.push(box);
    });
    var shown = [];
    drawOrder.forEach(function (i) {
      var t = topics[i];
      var x0 = sx(t.x), y0 = sy(t.y);
      var half = wordWidths[i] / 2 + 2;
      var places = [[0, 14.5], [0, -14.5], [half + 10, 0], [-half - 10, 0]];
      var fits = false, cx = x0, cy = y0 + 14.5;
      for (var j = 0; j < places.length && !fits; ++j) {
        cx = x0 + places[j][0];
        cy = y0 + places[j][1];
        var box = { x1: cx - half, x2: cx + half, y1: cy - 6.5, y2: cy + 6.5 };
        fits = box.x1 >= 0 && box.x2 <= SIZE && box.y1 >= 0 && box.y2 <= SIZE &&
            !numberBoxes.some(function (b) { return boxOverlaps(b, box); }) &&
            !shown.some(function (b) { return boxOverlaps(b, box); });
        if (fits) shown.push(box);
      }
      wordLabels[i].setAttribute('x', cx);
      wordLabels[i].setAttribute('y', cy);
      wordLabels[i].classList.toggle('hidden', !fits);
    });
    drawLegend();
    document.getElementById('zoom-level').textContent = Math.round(s * 100) + '%';
  }

  // Zooms by `f` about the map point (x, y) in viewBox units.
  function zoomAt(f, x, y) {
    var s = Math.min(100, Math.max(1, view.s * f));
    f = s / view.s;
    view.tx = x - (x - view.tx) * f;
    view.ty = y - (y - view.ty) * f;
    view.s = s;
    if (s === 1) { view.tx = 0; view.ty = 0; }
    layout();
  }
  // A pointer's place in the map's viewBox units.
  function toMap(e) {
    var pt = mapSvg.createSVGPoint();
    pt.x = e.clientX;
    pt.y = e.clientY;
    var m = pt.matrixTransform(mapSvg.getScreenCTM().inverse());
    return { x: m.x, y: m.y };
  }
  mapSvg.addEventListener('wheel', function (e) {
    e.preventDefault();
    var p = toMap(e);
    zoomAt(Math.exp(-e.deltaY * 0.002), p.x, p.y);
  }, { passive: false });
  var drag = null, dragMoved = false;
  mapSvg.addEventListener('pointerdown', function (e) {
    if (e.button !== 0) return;
    drag = { x: e.clientX, y: e.clientY, tx: view.tx, ty: view.ty };
    dragMoved = false;
  });
  window.addEventListener('pointermove', function (e) {
    if (!drag) return;
    var k = 1 / mapSvg.getScreenCTM().a;  // viewBox units per pixel
    var dx = (e.clientX - drag.x) * k, dy = (e.clientY - drag.y) * k;
    if (!dragMoved && Math.abs(dx) + Math.abs(dy) < 4) return;
    dragMoved = true;
    mapSvg.classList.add('dragging');
    view.tx = drag.tx + dx;
    view.ty = drag.ty + dy;
    layout();
  });
  window.addEventListener('pointerup', function () {
    drag = null;
    mapSvg.classList.remove('dragging');
    setTimeout(function () { dragMoved = false; }, 0);
  });
  document.getElementById('zoom-in').addEventListener('click', function () { zoomAt(1.5, SIZE / 2, SIZE / 2); });
  document.getElementById('zoom-out').addEventListener('click', function () { zoomAt(1 / 1.5, SIZE / 2, SIZE / 2); });
  document.getElementById('zoom-reset').addEventListener('click', function () {
    view = { s: 1, tx: 0, ty: 0 };
    layout();
  });
  document.getElementById('overview-button').addEventListener('click', function () { select(-1); });

  // The preview of a hovered topic: its number, p(z) and top words.
  function showPreview(i) {
    var t = topics[i];
    clear(preview);
    el('b', 'Topic ' + topicName(t) + ' \u00b7 p(z) = ' + t.p_z.toFixed(4), preview);
    el('span', topWords(t, 10).join(', '), preview, 'preview-words');
    preview.hidden = false;
  }
  function movePreview(e) {
    var b = mapPanel.getBoundingClientRect();
    var x = e.clientX - b.left + 14, y = e.clientY - b.top + 14;
    preview.style.left = Math.min(x, b.width - 270) + 'px';
    preview.style.top = y + 'px';
  }

  // Highlights on the map the topics of `list` ({topic, p}), the more
  // opaque the higher p; an empty list and no search clear it.
  function highlight(list) {
    var top = 0;
    list.forEach(function (h) { top = Math.max(top, h.p); });
    mapSvg.classList.toggle('hovering', list.length > 0);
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
  // Hovering a word: in a topic, the topics whose words in the page hold
  // it (by p(w|z)); in the overview, its topics by p(z|w). A clicked word
  // stays highlighted until clicked again.
  function wordTopics(w) {
    return state.sel < 0 && salientTopics[w] ? salientTopics[w] : holders[w];
  }
  function highlightWord(w) {
    state.hover = w;
    if (w < 0 && state.word >= 0) w = state.word;
    if (w < 0 && searchList) { highlight(searchList); return; }
    highlight(w >= 0 ? wordTopics(w) : []);
  }

  // relevance = lambda log p(w|z) + (1 - lambda) log(p(w|z) / p(w)) over
  // the topic's words in the page (the cut: p(w|z) >= 1/W, at most the
  // most probable data.cut.max_words, at least its top words); equal
  // values: higher p(w|z) first, then the word's index. The top data.top.
  function ranked(t, lambda) {
    var rows = t.words.map(function (w, j) {
      var p = t.p[j], pw = data.p_w[w];
      return { w: w, p: p, pw: pw, r: lambda * Math.log(p) + (1 - lambda) * Math.log(p / pw) };
    });
    rows.sort(function (a, b) { return b.r - a.r || b.p - a.p || a.w - b.w; });
    return rows.slice(0, data.top);
  }

  var barsSvg = document.getElementById('bars');
  var barsLegend = document.getElementById('bars-legend');
  var lambdaControls = document.getElementById('lambda-controls');
  function drawTicks(max, x0, width, top, bottom, height) {
    var nt = niceTicks(max, 5);
    var sx = width / nt.end;
    nt.ticks.forEach(function (tk) {
      var g = svg('g', { 'class': 'tick', 'data-value': tk.v }, barsSvg);
      var x = x0 + tk.v * sx;
      svg('line', { x1: x, x2: x, y1: top, y2: bottom + 2 }, g);
      svg('text', { x: x, y: height - 6 }, g).textContent = tk.text;
    });
    return sx;
  }
  function barRow(i, w, y, WIDTH, LABEL, ROW, tip) {
    var word = data.words[w];
    var g = svg('g', { 'class': 'bar', 'data-word': word, 'data-rank': i }, barsSvg);
    svg('rect', { x: 0, y: y, width: WIDTH, height: ROW, 'class': 'hit' }, g);
    svg('text', { x: LABEL - 8, y: y + ROW / 2, 'class': 'word' }, g).textContent = word;
    svg('title', {}, g).textContent = tip;
    g.addEventListener('mouseenter', function () { highlightWord(w); });
    g.addEventListener('mouseleave', function () { highlightWord(-1); });
    g.addEventListener('click', function () {
      state.word = state.word === w ? -1 : w;
      barsSvg.querySelectorAll('.bar').forEach(function (b) {
        b.classList.toggle('pinned', state.word >= 0 && b === g);
      });
      highlightWord(w);
    });
    return g;
  }
  function renderBars() {
    var WIDTH = 620, LABEL = 150, ROW = 19, TOP = 4, AXIS = 22;
    clear(barsSvg);
    state.word = -1;
    var rows, max = 0, height, sx;
    if (state.sel < 0) {
      lambdaControls.hidden = true;
      barsLegend.textContent = 'The corpus\u2019s most salient words: saliency = p(w) \u00b7 \u03a3\u2096 ' +
          'p(z=k|w) log(p(z=k|w) / p(z=k)), the word\u2019s frequency times how much it tells of its ' +
          'topic (KL divergence of p(z|w) from p(z), in nats). Hover or click a word to see its ' +
          'topics on the map by p(z|w); select a topic for its own words.';
      rows = data.salient;
      rows.forEach(function (r) { max = Math.max(max, r.s); });
      height = TOP + rows.length * ROW + AXIS;
      barsSvg.setAttribute('viewBox', '0 0 ' + WIDTH + ' ' + height);
      barsSvg.setAttribute('height', height);
      sx = drawTicks(max, LABEL, WIDTH - LABEL - 16, TOP, height - AXIS, height);
      rows.forEach(function (r, i) {
        var g = barRow(i, r.w, TOP + i * ROW, WIDTH, LABEL, ROW, data.words[r.w] + '\nsaliency = ' +
                       r.s.toExponential(3) + '\np(w) = ' + prob(data.p_w[r.w]));
        svg('rect', { x: LABEL, y: TOP + i * ROW + 3, width: Math.max(0.5, r.s * sx), height: ROW - 6,
                      'class': 'sal' }, g);
      });
    } else {
      lambdaControls.hidden = false;
      barsLegend.textContent = '';
      barsLegend.appendChild(document.createTextNode(
          'The top ' + data.top + ' by relevance = \u03bb\u00b7log p(w|z) + (1\u2212\u03bb)\u00b7log(p(w|z)/p(w)) ' +
          'among the topic\u2019s words with p(w|z) \u2265 1/W = ' + prob(data.cut.min_p) + ' (at most its ' +
          data.cut.max_words + ' most probable; never fewer than its top ' + data.top + ').'));
      el('br', null, barsLegend);
      var s1 = el('span', null, barsLegend, 'swatch'); s1.style.background = '#1d4ed8';
      barsLegend.appendChild(document.createTextNode('p(w|z) in this topic'));
      var s2 = el('span', null, barsLegend, 'swatch'); s2.style.background = '#f59e0b';
      barsLegend.appendChild(document.createTextNode(
          'p(w) corpus-wide, \u03a3\u2096 p(z=k) p(w|z=k). Hover a word to see the topics that hold it on the map.'));
      rows = ranked(topics[state.sel], state.lambda);
      rows.forEach(function (r) { max = Math.max(max, r.p, r.pw); });
      height = TOP + rows.length * ROW + AXIS;
      barsSvg.setAttribute('viewBox', '0 0 ' + WIDTH + ' ' + height);
      barsSvg.setAttribute('height', height);
      sx = drawTicks(max, LABEL, WIDTH - LABEL - 16, TOP, height - AXIS, height);
      rows.forEach(function (r, i) {
        var y = TOP + i * ROW;
        var g = barRow(i, r.w, y, WIDTH, LABEL, ROW, data.words[r.w] + '\np(w|z) = ' + prob(r.p) +
                       '\np(w) = ' + prob(r.pw) + '\nrelevance = ' + r.r.toFixed(3));
        svg('rect', { x: LABEL, y: y + 2, width: Math.max(0.5, r.p * sx), height: ROW - 4,
                      'class': 'pwz' }, g);
        svg('rect', { x: LABEL, y: y + 7, width: Math.max(0.5, r.pw * sx), height: ROW - 14,
                      'class': 'pw' }, g);
      });
    }
    highlightWord(-1);
  }

  // Topics over time or by group: each topic's share of its documents'
  // mass per group, as btm-cli trends writes it. Times: a line per topic,
  // the selected one stressed; labels: the selected topic's share per
  // group as bars, or in the overview every group's shares stacked.
  var trends = data.trends;
  var trendsSvg = document.getElementById('trends');
  function hue(i) { return 'hsl(' + Math.round((i * 137.508) % 360) + ',62%,52%)'; }
  function binTime(name) {
    var m = /^(\d{4})(?:-(\d{2}))?(?:-(\d{2}))?$/.exec(name);
    return Date.UTC(Number(m[1]), m[2] ? Number(m[2]) - 1 : 0, m[3] ? Number(m[3]) : 1);
  }
  function renderTrends() {
    if (!trends) return;
    var panel = document.getElementById('trends-panel');
    panel.hidden = false;
    var G = trends.groups.length;
    var title = (trends.time ? 'Topics over time' : 'Topics by group') +
        (state.sel >= 0 ? ': topic ' + topics[state.sel].topic : ': all topics');
    document.getElementById('trends-title').textContent = title;
    document.getElementById('trends-legend').textContent =
        'Each topic\u2019s share of the documents\u2019 mass per ' + (trends.time ? trends.bin : 'group') +
        ': the documents\u2019 p(z|d) summed per group and normalised (every document weighs alike), as ' +
        'btm-cli trends writes it. ' + trends.docs.reduce(function (a, b) { return a + b; }, 0) +
        ' documents in ' + G + ' groups' +
        (trends.all_groups > G ? ' (the ' + G + ' with the most documents of ' + trends.all_groups + ')' : '') +
        (trends.skipped ? '; ' + trends.skipped + ' with no word of the model not counted' : '') + '.';
    clear(trendsSvg);
    var WIDTH = 1000, LEFT = 60, RIGHT = 16, TOP = 10, BOTTOM = 30;
    var sel = state.sel >= 0 ? topics[state.sel].topic : -1;
    if (trends.time) {
      var H = 260, plotH = H - TOP - BOTTOM;
      trendsSvg.setAttribute('viewBox', '0 0 ' + WIDTH + ' ' + H);
      trendsSvg.setAttribute('height', H);
      var times = trends.groups.map(binTime);
      var t0 = times[0], t1 = times[G - 1];
      var xOf = function (g) { return G === 1 ? LEFT + (WIDTH - LEFT - RIGHT) / 2 :
          LEFT + (times[g] - t0) / (t1 - t0) * (WIDTH - LEFT - RIGHT); };
      var max = 0;
      trends.share.forEach(function (row) {
        if (sel >= 0) max = Math.max(max, row[sel]);
        else row.forEach(function (v) { max = Math.max(max, v); });
      });
      var nt = niceTicks(max, 4);
      var y0 = TOP + plotH;
      var yOf = function (v) { return y0 - v / nt.end * plotH; };
      trendsSvg.setAttribute('data-y0', y0);
      trendsSvg.setAttribute('data-y1', TOP);
      trendsSvg.setAttribute('data-ymax', nt.end);
      nt.ticks.forEach(function (tk) {
        var g = svg('g', { 'class': 'tick ytick' }, trendsSvg);
        svg('line', { x1: LEFT, x2: WIDTH - RIGHT, y1: yOf(tk.v), y2: yOf(tk.v) }, g);
        svg('text', { x: LEFT - 6, y: yOf(tk.v) }, g).textContent = tk.text;
      });
      var every = Math.max(1, Math.ceil(G / 10));
      trends.groups.forEach(function (name, g) {
        if (g % every) return;
        var tg = svg('g', { 'class': 'tick' }, trendsSvg);
        svg('text', { x: xOf(g), y: H - 10 }, tg).textContent = name;
      });
      var order = topics.map(function (t) { return t.topic; }).filter(function (k) { return k !== sel; });
      if (sel >= 0) order.push(sel);  // drawn last, on top
      order.forEach(function (k) {
        var d = trends.share.map(function (row, g) {
          return (g ? 'L' : 'M') + xOf(g).toFixed(2) + ',' + yOf(row[k]).toFixed(2);
        }).join(' ');
        var path = svg('path', { d: d, 'class': 'trend' + (k === sel ? ' selected' : ''), 'data-topic': k },
                       trendsSvg);
        if (sel < 0) { path.style.stroke = hue(indexOf[k]); path.style.strokeOpacity = '0.8'; }
        svg('title', {}, path).textContent = 'topic ' + k + ': ' + topWords(topics[indexOf[k]], 5).join(' ');
        path.addEventListener('click', function () { select(indexOf[k]); });
      });
    } else {
      var ROW = 18, H2 = TOP + G * ROW + BOTTOM, LABELW = 160;
      trendsSvg.setAttribute('viewBox', '0 0 ' + WIDTH + ' ' + H2);
      trendsSvg.setAttribute('height', H2);
      var plotW = WIDTH - LABELW - RIGHT;
      var max2 = 1;
      if (sel >= 0) {
        max2 = 0;
        trends.share.forEach(function (row) { max2 = Math.max(max2, row[sel]); });
      }
      var nt2 = niceTicks(max2, 5);
      var xs = function (v) { return LABELW + v / nt2.end * plotW; };
      nt2.ticks.forEach(function (tk) {
        var g = svg('g', { 'class': 'tick' }, trendsSvg);
        svg('line', { x1: xs(tk.v), x2: xs(tk.v), y1: TOP, y2: H2 - BOTTOM + 2 }, g);
        svg('text', { x: xs(tk.v), y: H2 - 10 }, g).textContent = tk.text;
      });
      trends.groups.forEach(function (name, g) {
        var y = TOP + g * ROW;
        svg('text', { x: LABELW - 8, y: y + ROW / 2, 'class': 'group' }, trendsSvg).textContent =
            name + ' (' + trends.docs[g] + ')';
        if (sel >= 0) {
          var r = svg('rect', { x: LABELW, y: y + 2, width: Math.max(0.5, xs(trends.share[g][sel]) - LABELW),
                                height: ROW - 4, 'class': 'share', 'data-group': name }, trendsSvg);
          svg('title', {}, r).textContent = name + ': ' + (100 * trends.share[g][sel]).toFixed(2) + '%';
        } else {
          var x = LABELW;
          topics.forEach(function (t, i) {
            var v = trends.share[g][t.topic], w = v / nt2.end * plotW;
            var seg = svg('rect', { x: x, y: y + 2, width: w, height: ROW - 4, 'class': 'segment',
                                    'data-topic': t.topic }, trendsSvg);
            seg.style.fill = hue(i);
            svg('title', {}, seg).textContent = name + ', topic ' + t.topic + ': ' + (100 * v).toFixed(2) + '%';
            seg.addEventListener('click', function () { select(i); });
            x += w;
          });
        }
      });
    }
  }

  // Choosing K: btm-cli tune's held-out perplexity, NPMI and diversity
  // against K, one panel each over a shared axis of K (logarithmic, as
  // tune's K usually grow by factors), the K it picked marked by a dashed
  // line across the panels and its reason as text. A value tune has none
  // of (null) leaves a gap in the curve. Each panel holds its axis
  // (data-y0, data-y1: the pixels of data-lo, data-hi) and each point its
  // K and value, so that what is drawn can be read back.
  var tune = data.tune;
  function renderTune() {
    if (!tune) return;
    document.getElementById('tune-panel').hidden = false;
    var points = tune.points.slice().sort(function (a, b) { return a.topics - b.topics; });
    var metrics = [
      { key: 'heldout_perplexity', title: 'held-out perplexity per word (lower predicts better)', digits: 2 },
      { key: 'npmi', title: 'NPMI coherence of the top 10 words (higher is better)', digits: 4 },
      { key: 'diversity', title: 'diversity: distinct words among the top 25 (higher is better)', digits: 4 }
    ];
    var tuneSvg = document.getElementById('tune');
    clear(tuneSvg);
    var WIDTH = 1000, LEFT = 70, RIGHT = 16, INSET = 24, PANEL = 130, GAP = 40, TOP = 22, BOTTOM = 44;
    var H = TOP + metrics.length * PANEL + (metrics.length - 1) * GAP + BOTTOM;
    tuneSvg.setAttribute('viewBox', '0 0 ' + WIDTH + ' ' + H);
    tuneSvg.setAttribute('height', H);
    var lk0 = Math.log(points[0].topics), lk1 = Math.log(points[points.length - 1].topics);
    var x0 = LEFT + INSET, plotW = WIDTH - RIGHT - INSET - x0;
    function xOf(k) { return lk1 === lk0 ? x0 + plotW / 2 : x0 + (Math.log(k) - lk0) / (lk1 - lk0) * plotW; }
    var last = TOP + metrics.length * PANEL + (metrics.length - 1) * GAP;
    // The pick's dashed line through every panel (not their titles), first,
    // so that the points lie over it.
    var xPick = xOf(tune.pick), pickPath = '';
    metrics.forEach(function (m, i) {
      var top = TOP + i * (PANEL + GAP);
      pickPath += 'M' + xPick.toFixed(2) + ',' + top + ' L' + xPick.toFixed(2) + ',' + (top + PANEL) + ' ';
    });
    svg('path', { d: pickPath.trim(), 'class': 'pick', 'data-k': tune.pick }, tuneSvg);
    metrics.forEach(function (m, i) {
      var top = TOP + i * (PANEL + GAP), bottom = top + PANEL;
      var g = svg('g', { 'class': 'tune-metric', 'data-metric': m.key }, tuneSvg);
      svg('text', { x: LEFT, y: top - 8, 'class': 'metric' }, g).textContent = m.title;
      // A light line at each K but the picked one, whose dashed line stays clear.
      points.forEach(function (p) {
        if (p.topics === tune.pick) return;
        svg('line', { x1: xOf(p.topics), x2: xOf(p.topics), y1: top, y2: bottom }, svg('g', { 'class': 'tick' }, g));
      });
      var values = points.filter(function (p) { return p[m.key] !== null; });
      if (!values.length) {
        svg('text', { x: x0 + plotW / 2, y: top + PANEL / 2, 'text-anchor': 'middle', 'class': 'none' }, g)
            .textContent = 'tune has no value of this for any K';
        return;
      }
      var lo = Infinity, hi = -Infinity;
      values.forEach(function (p) { lo = Math.min(lo, p[m.key]); hi = Math.max(hi, p[m.key]); });
      var r = niceRange(lo, hi, 4);
      function yOf(v) { return bottom - (v - r.start) / (r.end - r.start) * PANEL; }
      g.setAttribute('data-y0', bottom);
      g.setAttribute('data-y1', top);
      g.setAttribute('data-lo', r.start);
      g.setAttribute('data-hi', r.end);
      r.ticks.forEach(function (tk) {
        var t = svg('g', { 'class': 'tick ytick' }, g);
        svg('line', { x1: LEFT, x2: WIDTH - RIGHT, y1: yOf(tk.v), y2: yOf(tk.v) }, t);
        svg('text', { x: LEFT - 6, y: yOf(tk.v) }, t).textContent = tk.text;
      });
      var d = '', pen = 'M';
      points.forEach(function (p) {
        if (p[m.key] === null) { pen = 'M'; return; }
        d += pen + xOf(p.topics).toFixed(2) + ',' + yOf(p[m.key]).toFixed(2) + ' ';
        pen = 'L';
      });
      svg('path', { d: d.trim(), 'class': 'curve' }, g);
      values.forEach(function (p) {
        var picked = p.topics === tune.pick;
        var c = svg('circle', { cx: xOf(p.topics), cy: yOf(p[m.key]), r: picked ? 6 : 4,
                                'class': 'point' + (picked ? ' picked' : ''), 'data-k': p.topics,
                                'data-value': p[m.key] }, g);
        svg('title', {}, c).textContent = 'K = ' + p.topics + ': ' + p[m.key].toFixed(m.digits) +
            (picked ? ' (picked)' : '');
      });
    });
    // The K axis: every K tried, those that would crowd a label already
    // placed left out (the picked K's label first, so it always shows).
    var placed = [];
    [tune.pick].concat(points.map(function (p) { return p.topics; })).forEach(function (k) {
      var x = xOf(k);
      if (placed.some(function (q) { return q.k === k || Math.abs(q.x - x) < 28; })) return;
      placed.push({ k: k, x: x });
      var t = svg('g', { 'class': 'tick ktick' + (k === tune.pick ? ' picked' : ''), 'data-k': k }, tuneSvg);
      svg('text', { x: x, y: last + 16 }, t).textContent = String(k);
    });
    svg('text', { x: LEFT - 6, y: last + 16, 'text-anchor': 'end', 'class': 'none' }, tuneSvg).textContent = 'K';
    svg('text', { x: Math.min(WIDTH - 50, Math.max(LEFT + 50, xPick)), y: last + 34, 'class': 'pick' },
        tuneSvg).textContent = 'picked K = ' + tune.pick;
    document.getElementById('tune-legend').textContent =
        'The scores of btm-cli tune for each K it tried (' + points.map(function (p) { return p.topics; })
            .join(', ') + '; K on a logarithmic axis): a model of each K fitted on the same documents, ' +
        'its held-out perplexity per word over the documents held out, and its topics\u2019 coherence ' +
        'and diversity. The dashed line marks the K tune picked. This model has K = ' + data.K +
        (data.K === tune.pick ? ', the K picked.' : '.');
    document.getElementById('tune-reason').textContent = 'Picked: ' + tune.reason + '.';
  }

  // The table of all topics, sortable by each column, searchable by word.
  var head = document.getElementById('topics-head');
  var hasNpmi = data.coherence_top !== null;
  var columns = [
    { key: 'topic', title: 'topic', num: true, value: function (t) { return t.topic; } },
    { key: 'p_z', title: 'p(z)', num: true, value: function (t) { return t.p_z; } }
  ];
  if (hasNpmi) columns.push({ key: 'npmi', title: 'NPMI (top ' + data.coherence_top + ')', num: true,
                              value: function (t) { return t.npmi === null ? -Infinity : t.npmi; } });
  columns.push({ key: 'words', title: 'top words', num: false,
                 value: function (t) { return data.words[t.words[0]] || ''; } });
  var sortState = { key: 'p_z', dir: -1 };
  var ths = columns.map(function (c) {
    var th = el('th', null, head, c.num ? 'num' : '');
    th.setAttribute('data-key', c.key);
    var b = el('button', c.title, th);
    b.type = 'button';
    b.addEventListener('click', function () {
      sortState = { key: c.key, dir: sortState.key === c.key ? -sortState.dir : (c.num ? -1 : 1) };
      sortTable();
    });
    return th;
  });
  var tbody = document.querySelector('#topics tbody');
  var rowsEl = topics.map(function (t, i) {
    var tr = el('tr', null, tbody);
    tr.setAttribute('data-topic', t.topic);
    el('td', topicName(t), tr, 'num');
    el('td', t.p_z.toFixed(4), tr, 'num');
    if (hasNpmi) el('td', fixed(t.npmi, 3), tr, 'num');
    el('td', null, tr, 'words');
    tr.addEventListener('click', function () { select(i); });
    return tr;
  });
  var tableOrder = topics.map(function (t, i) { return i; });
  function sortTable() {
    var c = columns.filter(function (x) { return x.key === sortState.key; })[0];
    tableOrder.sort(function (a, b) {
      var va = c.value(topics[a]), vb = c.value(topics[b]);
      var d = c.num ? va - vb : (va < vb ? -1 : va > vb ? 1 : 0);
      // Equal values: the lower topic number first, whichever the direction.
      return d * sortState.dir || topics[a].topic - topics[b].topic;
    });
    tableOrder.forEach(function (i) { tbody.appendChild(rowsEl[i]); });
    ths.forEach(function (th, j) {
      if (columns[j].key === sortState.key)
        th.setAttribute('aria-sort', sortState.dir > 0 ? 'ascending' : 'descending');
      else th.removeAttribute('aria-sort');
    });
  }
  function fillWords(query) {
    rowsEl.forEach(function (tr, i) {
      var td = tr.lastChild;
      clear(td);
      topWords(topics[i], 10).forEach(function (w, j) {
        if (j) td.appendChild(document.createTextNode(' '));
        if (query && w.toLowerCase() === query) el('mark', w, td);
        else td.appendChild(document.createTextNode(w));
      });
    });
  }
  // Searching a word: the topics whose words in the page hold it are
  // marked in the table and highlighted on the map (by its p(w|z) there).
  var search = document.getElementById('search');
  var searchResult = document.getElementById('search-result');
  var searchList = null;
  var wordIndex = {};
  data.words.forEach(function (w, i) { wordIndex[w.toLowerCase()] = i; });
  function runSearch() {
    var q = search.value.trim().toLowerCase();
    var w = q ? wordIndex[q] : undefined;
    searchList = w === undefined ? null : holders[w];
    rowsEl.forEach(function (tr) { tr.classList.remove('match'); });
    if (searchList) searchList.forEach(function (h) { rowsEl[h.topic].classList.add('match'); });
    searchResult.textContent = !q ? '' : !searchList ? 'no topic holds \u201c' + q + '\u201d' :
        searchList.length + (searchList.length === 1 ? ' topic holds' : ' topics hold') + ' \u201c' + q + '\u201d';
    fillWords(searchList ? q : '');
    highlightWord(-1);
  }
  search.addEventListener('input', runSearch);

  // The selected topic's top documents, when the report has texts.
  var docsPanel = document.getElementById('docs-panel');
  var docsList = document.getElementById('docs');
  function renderDocs() {
    if (state.sel < 0) { docsPanel.hidden = true; return; }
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

  // Selects topic index i, or the overview for -1.
  function select(i) {
    if (!(i >= -1 && i < n)) return;
    state.sel = i;
    circles.forEach(function (c, j) { c.classList.toggle('selected', j === i); });
    rowsEl.forEach(function (r, j) { r.classList.toggle('selected', j === i); });
    var title = document.getElementById('topic-title');
    if (i < 0) {
      title.textContent = 'Overview \u00b7 the ' + data.salient.length + ' most salient words';
    } else {
      var t = topics[i];
      title.textContent = 'Topic ' + topicName(t) + ' \u00b7 p(z) = ' + t.p_z.toFixed(4) +
          (hasNpmi ? ' \u00b7 NPMI ' + fixed(t.npmi, 3) : '');
    }
    renderBars();
    renderDocs();
    renderTrends();
    var hash = i < 0 ? '' : '#topic=' + topics[i].topic;
    if (location.hash !== hash) {
      if (hash) location.replace(hash);
      else history.replaceState(null, '', location.href.split('#')[0]);
    }
  }

  function fromHash() {
    var m = /^#topic=(\d+)$/.exec(location.hash);
    if (!m) return -1;
    var k = Number(m[1]);
    return indexOf.hasOwnProperty(k) ? indexOf[k] : -1;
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

  // Left and right arrows step through the topics in the table's order
  // (from the overview, to its first), wherever the focus is but in the
  // search box (the slider still moves with up and down); Escape returns to
  // the overview.
  document.addEventListener('keydown', function (e) {
    if (e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
    if (e.target === search) return;
    if (e.key === 'ArrowRight' || e.key === 'ArrowLeft') {
      e.preventDefault();
      if (n === 0) return;
      var at = tableOrder.indexOf(state.sel);
      var next = at < 0 ? 0 : Math.min(n - 1, Math.max(0, at + (e.key === 'ArrowRight' ? 1 : -1)));
      select(tableOrder[next]);
    } else if (e.key === 'Escape') {
      select(-1);
    }
  });
  window.addEventListener('hashchange', function () {
    var i = fromHash();
    if (i !== state.sel) select(i);
  });

  sortTable();
  fillWords('');
  layout();
  renderTune();
  select(fromHash());
})();
</script>
</body>
</html>
)page";

}  // namespace

std::string script_json(const nlohmann::json& data) {
  // The indent of -1 puts everything on one line without spaces, which keeps the page small; the '
  // ' is the indent character and has no effect then. With false, characters beyond ASCII stay as
  // UTF-8 bytes, which fits the charset the page declares. The replace handler writes U+FFFD for
  // bytes that are not UTF-8, where the default handler would throw and no page would be written.
  // That matters for vocabulary words and the model's name, which report_data passes on as they
  // are, while document texts go through cut_text first.
  const std::string text = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The result is built in a second string because an escape is longer than the character it
  // replaces: editing the text in place would shift its whole tail at each '<'.
  std::string out;
  // Each '<' grows from one byte to six, so it needs five bytes more than the input has. The extra
  // 1/64 covers about one '<' per 320 bytes: a text of 6400 bytes reserves 6500, enough for 20 of
  // them. This is only a hint to avoid repeated reallocation; a text with more of them still comes
  // out whole, as the string grows when needed.
  out.reserve(text.size() + text.size() / 64);
  // Going byte by byte does not break up characters: every byte of a multi-byte UTF-8 sequence is
  // 0x80 or above, so a byte equal to '<' (0x3C) is that character itself and the others are
  // copied unchanged.
  for (char c : text) {
    if (c == '<') out += "\\u003c";
    else out.push_back(c);
  }
  // No '<' is left in the result, so the closing tag at the start of kTail is the first one the
  // parser meets after the data. Code that adds to the JSON after this point would have to keep
  // that true.
  return out;
}

// The data should have the shape report_data gives it, as nothing is checked here and the script
// reads keys such as topics, words, salient and cut without testing for them. Optional parts may
// be absent in the way report_data leaves them out: trends, tune and coherence_top as null, and
// docs missing from the topics. The script numbers topics in two ways: selections and table rows
// use the position in data.topics, while the rows of trends.share are indexed by topic id, with
// indexOf mapping id to position. Write errors stay in the stream's state, and write_report asks
// for them before it commits.
void write_report_page(const nlohmann::json& data, std::ostream& out) {
  // The order is fixed: the data element has to come before the script that looks it up by its id
  // as soon as it runs, and the page's elements before both. Only JSON may go between the two
  // constants, because the script parses the element's entire text and any other output there
  // would make JSON.parse throw, leaving the page undrawn. Both constants are written as C
  // strings, up to their terminating zero, and are raw literals, so text added to them must not
  // contain the closing delimiter )page followed by a quote.
  out << kHead << script_json(data) << kTail;
}

}  // namespace report
