// The page of `orndal serve`: a table of the gates, a trend chart and, when
// the server allows it, a write control per gate. Everything the server
// sends is data: it reaches the page through textContent, never as HTML.
'use strict';

(function () {
  const state = {
    gates: [],          // as /api/values lists them
    rows: new Map(),    // gate index -> its table cells
    data: [],           // chart rows: [Date, value of gate 0, value of gate 1, ...]
    chart: null,
    paused: false,
    historyMs: 10 * 60 * 1000,
    allowWrite: false,
  };

  // The token came in the address; the cookie carries it from here on, so
  // it need not stay in the address bar, the history or a bookmark.
  if (window.location.search) window.history.replaceState(null, '', '/');

  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function escapeHtml(text) {
    return String(text).replace(/[&<>"']/g, (c) => ({
      '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;',
    }[c]));
  }

  // "14:03:07.412" in the browser's time zone, from an ISO 8601 time.
  function timeOfDay(iso) {
    if (!iso) return '-';
    const when = new Date(iso);
    if (Number.isNaN(when.getTime())) return iso;
    const two = (n) => String(n).padStart(2, '0');
    return two(when.getHours()) + ':' + two(when.getMinutes()) + ':' + two(when.getSeconds()) + '.' +
           String(when.getMilliseconds()).padStart(3, '0');
  }

  function setConnection(text, className) {
    const node = document.getElementById('connection');
    node.textContent = text;
    node.className = 'connection ' + className;
  }

  function chartLabel(gate) {
    return gate.gate + (gate.bit ? '' : ' (' + gate.type + ')');
  }

  // --- the table -----------------------------------------------------------

  function buildTable() {
    const body = document.querySelector('#values tbody');
    body.replaceChildren();
    document.getElementById('write-heading').hidden = !state.allowWrite;
    state.gates.forEach((gate, index) => {
      const row = element('tr');
      row.dataset.gate = gate.gate;
      const cells = {
        gate: element('td', 'gate', gate.gate),
        element: element('td', 'element', gate.element),
        type: element('td', 'type', gate.type),
        value: element('td', 'value number', '-'),
        quality: element('td', 'quality quality-waiting', 'waiting'),
        change: element('td', 'change', '-'),
        good: element('td', 'good number', '0'),
        bad: element('td', 'bad number', '0'),
        took: element('td', 'took number', '-'),
      };
      Object.values(cells).forEach((cell) => row.appendChild(cell));
      if (state.allowWrite) row.appendChild(writeControl(gate));
      body.appendChild(row);
      state.rows.set(index, cells);
    });
  }

  function updateTable(values) {
    values.gates.forEach((gate, index) => {
      const cells = state.rows.get(index);
      if (!cells) return;
      cells.value.textContent = gate.text === null ? '-' : gate.text;
      cells.quality.className = 'quality quality-' + gate.quality;
      cells.quality.textContent = gate.message ? gate.quality + ': ' + gate.message : gate.quality;
      cells.change.textContent = timeOfDay(gate.last_change);
      cells.good.textContent = String(gate.good);
      cells.bad.textContent = String(gate.bad);
      cells.took.textContent = gate.ms === null ? '-' : gate.ms.toFixed(2) + ' ms';
    });
  }

  function writeControl(gate) {
    const cell = element('td', 'write');
    const input = element('input');
    input.type = 'text';
    input.placeholder = gate.type;
    input.setAttribute('aria-label', 'value to write to ' + gate.gate);
    const button = element('button', '', 'Write');
    button.type = 'button';
    const result = element('span', 'result');
    button.addEventListener('click', () => {
      const value = input.value.trim();
      if (value === '') {
        result.className = 'result failed';
        result.textContent = 'type a value first';
        return;
      }
      if (!window.confirm('Write ' + value + ' (' + gate.type + ') to ' + gate.gate + ' at the PLC?')) return;
      button.disabled = true;
      result.className = 'result';
      result.textContent = 'writing';
      fetch('/api/write', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ gate: gate.gate, value: value, type: gate.type }),
      }).then((response) => response.json().then((answer) => {
        result.className = response.ok ? 'result' : 'result failed';
        result.textContent = response.ok ? 'written: ' + answer.written : answer.error;
      })).catch((error) => {
        result.className = 'result failed';
        result.textContent = 'not written: ' + error;
      }).finally(() => { button.disabled = false; });
    });
    cell.append(input, button, result);
    return cell;
  }

  // --- the chart -----------------------------------------------------------

  function addPoints(points, reset) {
    if (reset) state.data = [];
    const width = state.gates.length + 1;
    let sorted = true;
    for (const [ms, gate, value] of points) {
      const row = new Array(width).fill(null);
      row[0] = new Date(ms);
      // A failed read is a gap in its line; null is only "not this gate".
      row[gate + 1] = value === null ? NaN : value;
      const last = state.data[state.data.length - 1];
      if (last && last[0] > row[0]) sorted = false;
      state.data.push(row);
    }
    if (!sorted) state.data.sort((a, b) => a[0] - b[0]);
    const oldest = Date.now() - state.historyMs;
    let drop = 0;
    while (drop < state.data.length && state.data[drop][0].getTime() < oldest) drop++;
    if (drop > 0) state.data.splice(0, drop);
  }

  function legendFormatter(data) {
    const hovering = data.x !== undefined && data.x !== null;
    const parts = hovering ? [escapeHtml(new Date(data.x).toLocaleTimeString())] : [];
    for (const series of data.series) {
      const shown = hovering && series.y !== undefined && series.y !== null && !Number.isNaN(series.y);
      if (hovering && !shown) continue;
      parts.push('<span style="color:' + escapeHtml(series.color) + '">' + escapeHtml(series.label) +
                 (shown ? ': ' + escapeHtml(series.y) : '') + '</span>');
    }
    return parts.join(' &nbsp; ');
  }

  function drawChart() {
    if (state.paused || state.data.length === 0) return;
    if (typeof window.Dygraph !== 'function') return;
    if (state.chart) {
      state.chart.updateOptions({ file: state.data });
      return;
    }
    const hasBits = state.gates.some((gate) => gate.bit);
    const hasWords = state.gates.some((gate) => !gate.bit);
    const series = {};
    state.gates.forEach((gate) => {
      // Bits as steps, on their own axis when words share the chart.
      if (gate.bit) series[chartLabel(gate)] = { stepPlot: true, axis: hasWords ? 'y2' : 'y' };
    });
    const bitRange = { valueRange: [-0.1, 1.1], independentTicks: true };
    state.chart = new window.Dygraph(document.getElementById('chart'), state.data, {
      labels: ['Time'].concat(state.gates.map(chartLabel)),
      connectSeparatedPoints: true,
      drawPoints: true,
      pointSize: 2,
      series: series,
      axes: hasBits && hasWords ? { y2: bitRange } : hasBits ? { y: bitRange } : {},
      legend: 'always',
      labelsDiv: document.getElementById('legend'),
      legendFormatter: legendFormatter,
      animatedZooms: false,
    });
  }

  function setUpChartControls() {
    const pause = document.getElementById('pause');
    pause.addEventListener('click', () => {
      state.paused = !state.paused;
      pause.textContent = state.paused ? 'Resume' : 'Pause';
      document.getElementById('chart-note').textContent = state.paused ? 'paused: the values go on arriving' : '';
      drawChart();
    });
    document.getElementById('reset-zoom').addEventListener('click', () => {
      if (state.chart) state.chart.resetZoom();
    });
  }

  // --- the stream of news ---------------------------------------------------

  function listen() {
    const events = new EventSource('/api/events');
    events.onopen = () => setConnection('live', 'live');
    events.onmessage = (message) => {
      const news = JSON.parse(message.data);
      updateTable(news.values);
      addPoints(news.points, news.reset);
      drawChart();
    };
    events.onerror = () => {
      if (events.readyState === EventSource.CLOSED) {
        setConnection('lost: open the address that orndal serve printed', 'lost');
      } else {
        setConnection('reconnecting', 'lost');
      }
    };
  }

  function start() {
    setUpChartControls();
    fetch('/api/values').then((response) => {
      if (!response.ok) throw new Error('the server answered ' + response.status);
      return response.json();
    }).then((values) => {
      state.gates = values.gates;
      state.allowWrite = values.allow_write;
      state.historyMs = values.history_minutes * 60 * 1000;
      if (!values.chart || typeof window.Dygraph !== 'function') {
        document.getElementById('chart-note').textContent =
          'no chart: the chart library (Debian package libjs-dygraphs) is not installed';
      } else {
        document.getElementById('chart-note').textContent = 'drag to zoom, double-click to zoom out';
      }
      buildTable();
      updateTable(values);
      listen();
    }).catch((error) => setConnection('lost: ' + error.message, 'lost'));
  }

  // For a look from the browser's console, and for tests.
  window.orndalPage = {
    chart: () => state.chart,
    rows: () => state.data.length,
    gates: () => state.gates.map((gate) => gate.gate),
  };

  start();
}());
