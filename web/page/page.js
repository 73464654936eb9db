// The page: the four effects' modules, their controls made from each
// effect's parameter table, playback through an audio worklet, the
// waveforms and meters, and window.fxsuite for tests.
import { EffectModule, renderThrough, renderWith } from "./fxmodule.js";

const keys = ["delay", "saturation", "tremolo", "ringmod"];
const $ = (id) => document.getElementById(id);

const effects = {};  // key: { compiled, module, settings (an instance holding the record) }
let current = null;
let source = null;   // { name, buffer: AudioBuffer }
let context = null;
let playing = null;  // { node, player }

async function loadEffects() {
  await Promise.all(keys.map(async (key) => {
    const compiled = await WebAssembly.compileStreaming(fetch(`${key}.wasm`));
    const module = new EffectModule(compiled);
    effects[key] = { key, compiled, module, settings: module.create(44100) };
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
    // (unset ones at their defaults), blocks of `blockFrames`.
    render(key, settings, channels, rate, blockFrames) {
      return new Promise((resolve) => resolve(renderWith(effectKeyed(key).module, settings, channels, rate, blockFrames)));
    },
    // The same through the audio worklet that plays, in an offline context
    // at `rate`: its 128-frame render quanta are the blocks.
    async playOffline(key, settings, [left, right], rate) {
      const effect = effectKeyed(key);
      const ctx = new OfflineAudioContext(2, left.length, rate);
      await ctx.audioWorklet.addModule("worklet.js");
      const buffer = ctx.createBuffer(2, left.length, rate);
      buffer.copyToChannel(left, 0);
      buffer.copyToChannel(right, 1);
      const player = ctx.createBufferSource();
      player.buffer = buffer;
      const node = effectNode(ctx, effect, storedFrom(effect, settings, rate));
      player.connect(node).connect(ctx.destination);
      player.start();
      const out = await ctx.startRendering();
      return [out.getChannelData(0).slice(), out.getChannelData(1).slice()];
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

function effectNode(ctx, effect, stored) {
  return new AudioWorkletNode(ctx, "fxsuite-effect", {
    numberOfInputs: 1,
    numberOfOutputs: 1,
    outputChannelCount: [2],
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
// with a field to type in and buttons for the named values.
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
  slider.step = "1";
  slider.setAttribute("aria-label", row.label);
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
  refreshControls();
  sendSettings();
  drawWavesSoon();
}

// A preset from the defaults, as fxrack applies one; the A/B state stays.
function applyPreset(name) {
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
}

function showError(error) {
  $("status").textContent = `cannot use that sound: ${error.message || error}`;
}

await loadEffects();
installTestInterface();
wire();
showEffect(keys[0]);
document.body.dataset.ready = "true";
