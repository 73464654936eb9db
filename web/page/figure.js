// A figure of measured curves (the module's fx_plot, measure/'s data) as
// fxrack plot's picture shows it: each panel a canvas with its axes, its
// ticks as the module places and labels them, its series and marks; its
// legend and notes as text beneath it, where a reader and a screen reader
// find them.

const ink = "#1e1e1e", faint = "#e1e1e1", markInk = "#5a5a5a";
const font = "12px system-ui, sans-serif";

// Value to pixel along an axis from `from` (lowest) to `to` (highest).
function mapping(axis, from, to) {
  const lo = axis.log ? Math.log10(axis.lowest) : axis.lowest;
  const hi = axis.log ? Math.log10(axis.highest) : axis.highest;
  return (v) => {
    let t = axis.log ? (v > 0 ? (Math.log10(v) - lo) / (hi - lo) : 0) : (v - lo) / (hi - lo);
    t = Number.isFinite(t) ? Math.min(1.01, Math.max(-0.01, t)) : 0;
    return from + t * (to - from);
  };
}

function drawAxes(g, panel, plot, mx, my, module) {
  const bottom = plot.y + plot.h, right = plot.x + plot.w;
  g.font = font;
  g.lineWidth = 1;
  g.fillStyle = ink;
  g.textAlign = "center";
  g.textBaseline = "top";
  for (const [v, label] of module.axisTicks(panel.x, plot.w / 70)) {
    const x = Math.round(mx(v)) + 0.5;
    g.strokeStyle = faint;
    g.beginPath(); g.moveTo(x, plot.y); g.lineTo(x, bottom); g.stroke();
    g.strokeStyle = ink;
    g.beginPath(); g.moveTo(x, bottom); g.lineTo(x, bottom + 4); g.stroke();
    g.fillText(label, x, bottom + 6);
  }
  g.textAlign = "right";
  g.textBaseline = "middle";
  for (const [v, label] of module.axisTicks(panel.y, plot.h / 35)) {
    const y = Math.round(my(v)) + 0.5;
    g.strokeStyle = faint;
    g.beginPath(); g.moveTo(plot.x, y); g.lineTo(right, y); g.stroke();
    g.strokeStyle = ink;
    g.beginPath(); g.moveTo(plot.x - 4, y); g.lineTo(plot.x, y); g.stroke();
    g.fillText(label, plot.x - 6, y);
  }
  g.strokeStyle = ink;
  g.strokeRect(plot.x + 0.5, plot.y + 0.5, plot.w, plot.h);
  g.textAlign = "center";
  g.textBaseline = "bottom";
  g.fillText(panel.x.label, plot.x + plot.w / 2, plot.y + plot.h + 38);
  g.save();
  g.translate(14, plot.y + plot.h / 2);
  g.rotate(-Math.PI / 2);
  g.textBaseline = "middle";
  g.fillText(panel.y.label, 0, 0);
  g.restore();
}

function drawSeries(g, series, plot, mx, my) {
  g.strokeStyle = g.fillStyle = series.colour;
  g.setLineDash(series.dashed ? [6, 4] : []);
  const { x, y } = series;
  if (series.style === "line") {
    g.lineWidth = 2;
    g.beginPath();
    for (let i = 0; i < x.length; i++) {
      if (y[i] === null) continue;
      if (i === 0) g.moveTo(mx(x[i]), my(y[i]));
      else g.lineTo(mx(x[i]), my(y[i]));
    }
    g.stroke();
  } else if (series.style === "stems") {
    g.lineWidth = 1;
    g.beginPath();
    for (let i = 0; i < x.length; i++) {
      const px = Math.round(mx(x[i])) + 0.5;
      g.moveTo(px, plot.y + plot.h);
      g.lineTo(px, my(y[i]));
    }
    g.stroke();
  } else {
    for (let i = 0; i < x.length; i++) {
      g.beginPath();
      g.arc(mx(x[i]), my(y[i]), 3.5, 0, 2 * Math.PI);
      g.fill();
    }
  }
  g.setLineDash([]);
}

// Dotted lines with their labels; the labels of vertical marks step down so
// that neighbours do not overwrite each other.
function drawMarks(g, panel, plot, mx, my) {
  g.font = font;
  g.lineWidth = 1;
  g.textBaseline = "top";
  g.textAlign = "left";
  let verticals = 0;
  for (const mark of panel.marks) {
    const width = g.measureText(mark.label).width;
    g.strokeStyle = markInk;
    g.setLineDash([1, 2]);
    g.beginPath();
    let left, top;
    if (mark.vertical) {
      const x = Math.round(mx(mark.at)) + 0.5;
      if (x < plot.x - 1 || x > plot.x + plot.w + 1) continue;
      g.moveTo(x, plot.y); g.lineTo(x, plot.y + plot.h);
      top = plot.y + 4 + (verticals++ % 3) * 15;
      left = x + 3 + width > plot.x + plot.w ? x - 3 - width : x + 3;
    } else {
      const y = Math.round(my(mark.at)) + 0.5;
      if (y < plot.y - 1 || y > plot.y + plot.h + 1) continue;
      g.moveTo(plot.x, y); g.lineTo(plot.x + plot.w, y);
      top = y - 15;
      left = plot.x + 4;
    }
    g.stroke();
    g.setLineDash([]);
    g.fillStyle = "rgba(255,255,255,0.82)";
    g.fillRect(left, top, width + 2, 14);
    g.fillStyle = markInk;
    g.fillText(mark.label, left + 1, top + 1);
  }
}

function drawPanel(canvas, panel, module) {
  const ratio = window.devicePixelRatio || 1;
  const width = canvas.clientWidth, height = canvas.clientHeight;
  if (!width || !height) return;
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  const g = canvas.getContext("2d");
  g.setTransform(ratio, 0, 0, ratio, 0, 0);
  g.clearRect(0, 0, width, height);
  const plot = { x: 60, y: 8, w: width - 72, h: height - 52 };
  if (plot.w < 40 || plot.h < 40) return;
  const mx = mapping(panel.x, plot.x, plot.x + plot.w);
  const my = mapping(panel.y, plot.y + plot.h, plot.y);
  drawAxes(g, panel, plot, mx, my, module);
  g.save();
  g.beginPath();
  g.rect(plot.x, plot.y, plot.w, plot.h);
  g.clip();
  for (const series of panel.series) drawSeries(g, series, plot, mx, my);
  drawMarks(g, panel, plot, mx, my);
  g.restore();
}

function legendOf(panel) {
  const list = document.createElement("ul");
  list.className = "legend";
  for (const series of panel.series) {
    if (!series.legend || !series.x.length) continue;
    const item = document.createElement("li");
    const swatch = document.createElement("span");
    swatch.className = `swatch ${series.style}${series.dashed ? " dashed" : ""}`;
    swatch.style.color = series.colour;
    swatch.setAttribute("aria-hidden", "true");
    item.append(swatch, series.name);
    list.append(item);
  }
  for (const note of panel.notes) {
    const item = document.createElement("li");
    item.className = "note";
    item.textContent = note;
    list.append(item);
  }
  return list;
}

// The figure's panels into `container` (a grid of figure.columns), drawn.
export function showFigure(container, figure, module) {
  container.style.setProperty("--columns", String(figure.columns));
  container.replaceChildren(...figure.panels.map((panel) => {
    const box = document.createElement("figure");
    box.className = "panel";
    box.style.setProperty("--column", `${panel.column + 1} / span ${panel.columnSpan}`);
    box.style.setProperty("--row", String(panel.row + 1));
    const title = document.createElement("figcaption");
    title.textContent = panel.title;
    const canvas = document.createElement("canvas");
    canvas.dataset.panel = panel.id;
    canvas.setAttribute("role", "img");
    canvas.setAttribute("aria-label", `${panel.title}: ${panel.x.label} against ${panel.y.label}`);
    box.append(title, canvas, legendOf(panel));
    return box;
  }));
  container.shown = { figure, module };
  redrawFigure(container);
}

// Again at the canvases' present sizes (the ticks follow the size).
export function redrawFigure(container) {
  if (!container.shown) return;
  const { figure, module } = container.shown;
  figure.panels.forEach((panel, p) => drawPanel(container.children[p].querySelector("canvas"), panel, module));
}
