// The page: the four effects' modules, their controls made from each
// effect's parameter table and window, playback through an audio worklet,
// the waveforms and meters, the figure of what the setting does, and
// window.fxsuite for tests.
import { EffectModule, renderThrough, renderWith } from "./fxmodule.js";
import { redrawFigure, showFigure } from "./figure.js";

const keys = ["delay", "saturation", "tremolo", "ringmod"];
const $ = (id) => document.getElementById(id);

// key: { compiled, module, settings (an instance holding the record),
// curveChosen (a preset or a curve chosen: the saturation's figure shows it alone) }
const effects = {};
let current = null;
let source = null;   // { name, buffer: AudioBuffer }
let context = null;
let playing = null;  // { node, player }

async function loadEffects() {
  await Promise.all(keys.map(async (key) => {
    const compiled = await WebAssembly.compileStreaming(fetch(`${key}.wasm`));
    const module = new EffectModule(compiled);
    effects[key] = { key, compiled, module, settings: module.create(44100), curveChosen: false };
  }));
}

// ---- window.fxsuite: what the tests drive

function publicRows(module) {
  return module.description.rows.map((row) => ({ ...row, choices: row.choices.map((c) => ({ ...c })) }));
}

function installTestInterface() {
  window.fxsuite = {
    effects: keys.map((key) => {
      const d = effects[key].module.description;
      return {
        key,
        displayName: d.displayName,
        uri: d.uri,
        rows: publicRows(effects[key].module),
        presets: d.presets.map((p) => ({ ...p })),
      };
    }),
    // A fresh instance at position 0, the settings in the window's units
    // (unset ones at their defaults), blocks of `blockFrames`; `changes`,
    // [{frame, settings}], set at those block edges.
    render(key, settings, channels, rate, blockFrames, changes = []) {
      return new Promise((resolve) =>
        resolve(renderWith(effectKeyed(key).module, settings, channels, rate, blockFrames, changes)));
    },
    // The same through the audio worklet that plays, in an offline context
    // at `rate`: its 128-frame render quanta are the blocks; `changes` may
    // switch A/B (bypass) at quantum edges, as the A/B button does.
    async playOffline(key, settings, [left, right], rate, changes = []) {
      const effect = effectKeyed(key);
      const ctx = new OfflineAudioContext(2, left.length, rate);
      await ctx.audioWorklet.addModule("worklet.js");
      const buffer = ctx.createBuffer(2, left.length, rate);
      buffer.copyToChannel(left, 0);
      buffer.copyToChannel(right, 1);
      const player = ctx.createBufferSource();
      player.buffer = buffer;
      const node = effectNode(ctx, effect, storedFrom(effect, settings, rate));
      const r = bypassRow(effect);
      for (const change of changes) {
        if (Object.keys(change.settings).some((name) => name !== "bypass") || change.frame % 128)
          throw new Error(`the worklet switches A/B alone, at quantum edges: ${JSON.stringify(change)}`);
        const bypassed = storedFrom(effect, change.settings, rate)[r] !== 0;
        // Half a frame early: the quantum that starts at the frame reads it, the one before does not.
        node.parameters.get("enabled").setValueAtTime(bypassed ? 0 : 1, (change.frame - 0.5) / rate);
      }
      player.connect(node).connect(ctx.destination);
      player.start();
      const out = await ctx.startRendering();
      return [out.getChannelData(0).slice(), out.getChannelData(1).slice()];
    },
    // What a setting does, measured as the page's figure is (the saturation
    // shows one curve where `settings` names satType, as fxrack plot does):
    // the figure, or with `asCsv` the rows fxrack plot --data writes.
    plot(key, settings, rate = plotRate, asCsv = false) {
      const effect = effectKeyed(key);
      const instance = effect.module.create(rate);
      try {
        for (const [name, value] of Object.entries(settings || {})) instance.set(name, value);
        return instance.plot(rate, "satType" in (settings || {}), asCsv);
      } finally {
        instance.destroy();
      }
    },
  };
}

function effectKeyed(key) {
  if (!effects[key]) throw new Error(`no effect ${key} (${keys.join(", ")})`);
  return effects[key];
}

// The stored values that settings in the window's units give.
function storedFrom(effect, settings, rate) {
  const instance = effect.module.create(rate);
  try {
    for (const [name, value] of Object.entries(settings || {})) instance.set(name, value);
    return rowsOf(effect).map((_, r) => instance.stored(r));
  } finally {
    instance.destroy();
  }
}

// The worklet's node, A/B at the bypass row's value.
function effectNode(ctx, effect, stored) {
  const r = bypassRow(effect);
  return new AudioWorkletNode(ctx, "fxsuite-effect", {
    numberOfInputs: 1,
    numberOfOutputs: 1,
    outputChannelCount: [2],
    parameterData: { enabled: r >= 0 && stored[r] !== 0 ? 0 : 1 },
    processorOptions: { compiled: effect.compiled, stored },
  });
}

// ---- controls, from the table's rows

function rowsOf(effect) {
  return effect.module.description.rows;
}

function storedValues(effect) {
  return rowsOf(effect).map((_, r) => effect.settings.stored(r));
}

function bypassRow(effect) {
  return rowsOf(effect).findIndex((row) => row.bypass);
}

// One control per row but the bypass (the A/B button): a set of named
// choices where every value has a name, else a slider over the stored range
// with a field to type in and buttons for the named values. Where the
// setup window has a trackbar, the slider takes its line and page steps and
// its ticks.
function controlFor(effect, row, r) {
  const box = document.createElement("fieldset");
  box.className = "param";
  box.dataset.param = row.name;
  const legend = document.createElement("legend");
  legend.textContent = row.label;
  box.append(legend);
  if (row.allNamed) {
    for (const choice of row.choices) {
      const label = document.createElement("label");
      const radio = document.createElement("input");
      radio.type = "radio";
      radio.name = `${effect.key}-${row.name}`;
      radio.value = String(choice.stored);
      radio.dataset.choice = choice.name;
      radio.addEventListener("change", () => edit(effect, r, choice.stored));
      label.append(radio, ` ${choice.name}`);
      box.append(label);
    }
    return box;
  }
  const slider = document.createElement("input");
  slider.type = "range";
  slider.min = String(row.minimum);
  slider.max = String(row.maximum);
  slider.step = String(row.trackbar ? row.trackbar.line : 1);
  slider.setAttribute("aria-label", row.label);
  let ticks = null;
  if (row.trackbar) {
    ticks = document.createElement("datalist");
    ticks.id = `${effect.key}-${row.name}-ticks`;
    ticks.append(...row.trackbar.ticks.map((tick) => new Option("", String(tick))));
    slider.setAttribute("list", ticks.id);
    // Page Up and Down by the trackbar's page, toward the top of the range and away from it.
    slider.addEventListener("keydown", (event) => {
      const toward = { PageUp: 1, PageDown: -1 }[event.key];
      if (!toward) return;
      event.preventDefault();
      const value = Number(slider.value) + toward * row.trackbar.page;
      edit(effect, r, Math.min(row.maximum, Math.max(row.minimum, value)));
    });
  }
  const field = document.createElement("input");
  field.type = "text";
  field.className = "typed";
  field.setAttribute("aria-label", `${row.label}, typed (${row.accepted})`);
  field.title = row.accepted;
  const unit = document.createElement("span");
  unit.className = "unit";
  unit.textContent = row.unit;
  slider.addEventListener("input", () => edit(effect, r, Number(slider.value)));
  field.addEventListener("change", () => {
    try {
      effect.settings.set(row.name, field.value.trim());
      field.setCustomValidity("");
      edit(effect, r, effect.settings.stored(r));
    } catch (error) {
      field.setCustomValidity(error.message);
      field.reportValidity();
    }
  });
  box.append(slider, field, unit);
  if (ticks) box.append(ticks);
  for (const choice of row.choices) {
    const named = document.createElement("button");
    named.type = "button";
    named.textContent = choice.name;
    named.dataset.choice = choice.name;
    named.addEventListener("click", () => edit(effect, r, choice.stored));
    box.append(named);
  }
  const range = document.createElement("small");
  range.textContent = row.accepted;
  box.append(range);
  return box;
}

function showEffect(key) {
  current = effects[key];
  for (const button of $("effects").querySelectorAll("button"))
    button.setAttribute("aria-pressed", String(button.dataset.effect === key));
  const form = $("controls");
  form.replaceChildren(...rowsOf(current).map((row, r) => (row.bypass ? null : controlFor(current, row, r)))
    .filter(Boolean));
  const presets = $("preset");
  presets.replaceChildren(new Option("(choose)", ""),
    ...current.module.description.presets.map((p) => new Option(p.name, p.name)));
  $("meters").hidden = current.module.description.meters.length === 0;
  showMeters(current.module.description.meters.map(() => -40));
  refreshControls();
  restartPlayback();
  drawWaves();
  plotSoon();
}

function refreshControls() {
  const form = $("controls");
  rowsOf(current).forEach((row, r) => {
    const box = form.querySelector(`[data-param="${row.name}"]`);
    if (!box) return;
    const stored = current.settings.stored(r);
    if (row.allNamed) {
      for (const radio of box.querySelectorAll("input[type=radio]")) radio.checked = Number(radio.value) === stored;
    } else {
      box.querySelector("input[type=range]").value = String(stored);
      box.querySelector("input.typed").value = current.module.valueText(r, stored);
    }
  });
  const r = bypassRow(current);
  const on = r < 0 || current.settings.stored(r) === 0;
  $("ab").setAttribute("aria-pressed", String(!on));
  $("ab").textContent = on ? "A/B: effect on" : "A/B: effect off (bypassed)";
}

function edit(effect, r, stored) {
  effect.settings.setStored(r, stored);
  const row = rowsOf(effect)[r];
  if (row.name === "satType") effect.curveChosen = true;
  refreshControls();
  if (row.bypass) {
    switchAB(effect.settings.stored(r) === 0);
  } else {
    sendSettings();
    plotSoon();
  }
  drawWavesSoon();
}

// A/B while playing: the worklet's `enabled` from the next render quantum.
function switchAB(on) {
  if (playing) playing.node.parameters.get("enabled").setValueAtTime(on ? 1 : 0, context.currentTime);
}

// A preset from the defaults, as fxrack applies one; the A/B state stays.
// Defaults ("") are no preset: the saturation's figure shows both curves again.
function applyPreset(name) {
  current.curveChosen = name !== "";
  const preset = current.module.description.presets.find((p) => p.name === name);
  const fresh = current.module.create(44100);
  try {
    if (preset) fresh.setAll(preset.settings);
    rowsOf(current).forEach((row, r) => {
      if (!row.bypass) current.settings.setStored(r, fresh.stored(r));
    });
  } finally {
    fresh.destroy();
  }
  refreshControls();
  sendSettings();
  drawWavesSoon();
  plotSoon();
}

// ---- sound in, playback

async function audioContext() {
  if (!context) {
    context = new AudioContext();
    await context.audioWorklet.addModule("worklet.js");
  }
  if (context.state === "suspended") await context.resume();
  return context;
}

async function useSound(name, bytes) {
  const ctx = await audioContext();
  stopPlayback();
  const buffer = await ctx.decodeAudioData(bytes);
  source = { name, buffer };
  $("source-name").textContent = `${name}: ${buffer.duration.toFixed(1)} s, ${buffer.numberOfChannels} channel(s), ` +
    `${ctx.sampleRate} Hz`;
  $("play").disabled = false;
  $("ab").disabled = false;
  drawWaves();
}

function sendSettings() {
  if (playing) playing.node.port.postMessage({ stored: storedValues(current) });
}

function startPlayback() {
  const ctx = context;
  const node = effectNode(ctx, current, storedValues(current));
  node.port.onmessage = (event) => {
    if (event.data.meters) showMeters(event.data.meters);
  };
  const player = ctx.createBufferSource();
  player.buffer = source.buffer;
  player.loop = true;
  player.connect(node).connect(ctx.destination);
  player.start();
  playing = { node, player };
  $("play").textContent = "Stop";
  $("status").textContent = `playing through ${current.module.description.displayName}`;
}

function stopPlayback() {
  if (!playing) return;
  playing.player.stop();
  playing.player.disconnect();
  playing.node.disconnect();
  playing = null;
  $("play").textContent = "Play";
  $("status").textContent = "";
}

function restartPlayback() {
  if (!playing) return;
  stopPlayback();
  startPlayback();
}

// ---- waveforms and meters

function channelsOf(buffer) {
  const left = buffer.getChannelData(0);
  return [left, buffer.numberOfChannels > 1 ? buffer.getChannelData(1) : left];
}

function drawWave(canvas, [left, right]) {
  const g = canvas.getContext("2d");
  const { width, height } = canvas;
  g.clearRect(0, 0, width, height);
  g.fillStyle = "#2a6f97";
  const per = Math.max(1, Math.floor(left.length / width));
  for (let x = 0; x < width; x++) {
    let low = 0, high = 0;
    for (let i = x * per; i < (x + 1) * per && i < left.length; i++) {
      const v = (left[i] + right[i]) / 2;
      if (v < low) low = v;
      if (v > high) high = v;
    }
    const top = ((1 - Math.min(1, high)) * height) / 2;
    const bottom = ((1 - Math.max(-1, low)) * height) / 2;
    g.fillRect(x, top, 1, Math.max(1, bottom - top));
  }
}

function drawWaves() {
  if (!source || !current) return;
  const channels = channelsOf(source.buffer);
  drawWave($("wave-in"), channels);
  const stored = storedValues(current);
  const setUp = (instance) => stored.forEach((value, r) => instance.setStored(r, value));
  drawWave($("wave-out"), renderThrough(current.module, setUp, channels, source.buffer.sampleRate, 128));
}

let waveTimer = 0;
function drawWavesSoon() {
  clearTimeout(waveTimer);
  waveTimer = setTimeout(drawWaves, 150);
}

function showMeters(levels) {
  const box = $("meters").querySelector(".meters");
  if (box.children.length !== levels.length || box.dataset.effect !== current.key) {
    box.dataset.effect = current.key;
    box.replaceChildren(...current.module.description.meters.map((name) => {
      const meter = document.createElement("meter");
      meter.min = -40;
      meter.max = 0;
      meter.low = -12;
      meter.high = -3;
      meter.optimum = -20;
      meter.title = name;
      meter.setAttribute("aria-label", name);
      return meter;
    }));
  }
  levels.forEach((level, m) => { box.children[m].value = level; });
}

// ---- the figure of what the setting does, measured by the module in a
// worker, at fxrack plot's rate; a request at a time, the latest setting
// measured next.

const plotRate = 44100;
let plotter = null;
let plotAsked = 0;         // the id of the last request sent
let plotPending = false;   // a request is out
let plotWanted = false;    // the setting changed since it went out
let plotTimer = 0;

function plotSoon() {
  clearTimeout(plotTimer);
  plotTimer = setTimeout(requestPlot, 120);
}

function requestPlot() {
  if (plotPending) {
    plotWanted = true;
    return;
  }
  plotPending = true;
  plotWanted = false;
  plotter.postMessage({
    id: ++plotAsked, key: current.key, compiled: current.compiled, stored: storedValues(current), rate: plotRate,
    curveChosen: current.curveChosen,
  });
}

function plotAnswered(event) {
  plotPending = false;
  const { id, key, figure, error } = event.data;
  if (plotWanted || key !== current.key) {
    requestPlot();
    return;
  }
  const box = $("plot");
  if (error) {
    box.replaceChildren();
    $("plot-caption").textContent = `no figure: ${error}`;
  } else {
    showFigure(box, figure, effects[key].module);
    $("plot-caption").textContent = `${figure.subtitle}. ${figure.footnote}.`;
  }
  box.dataset.shown = `${key} ${id}`;
}

// ---- wiring

function wire() {
  $("effects").replaceChildren(...keys.map((key) => {
    const button = document.createElement("button");
    button.type = "button";
    button.dataset.effect = key;
    button.textContent = effects[key].module.description.displayName;
    button.addEventListener("click", () => showEffect(key));
    return button;
  }));
  $("use-sample").addEventListener("click", async () => {
    const response = await fetch("sample.wav");
    await useSound("built-in sample", await response.arrayBuffer());
  });
  $("file").addEventListener("change", async () => {
    const file = $("file").files[0];
    if (file) await useSound(file.name, await file.arrayBuffer()).catch(showError);
  });
  document.addEventListener("dragover", (event) => event.preventDefault());
  document.addEventListener("drop", async (event) => {
    event.preventDefault();
    const file = event.dataTransfer.files[0];
    if (file) await useSound(file.name, await file.arrayBuffer()).catch(showError);
  });
  $("play").addEventListener("click", async () => {
    await audioContext();
    if (playing) stopPlayback();
    else if (source) startPlayback();
  });
  $("ab").addEventListener("click", () => {
    const r = bypassRow(current);
    if (r >= 0) edit(current, r, current.settings.stored(r) === 0 ? 1 : 0);
  });
  $("preset").addEventListener("change", () => applyPreset($("preset").value));
  $("defaults").addEventListener("click", () => applyPreset(""));
  plotter = new Worker("plotter.js", { type: "module" });
  plotter.onmessage = plotAnswered;
  new ResizeObserver(() => redrawFigure($("plot"))).observe($("plot"));
}

function showError(error) {
  $("status").textContent = `cannot use that sound: ${error.message || error}`;
}

await loadEffects();
installTestInterface();
wire();
showEffect(keys[0]);
document.body.dataset.ready = "true";
