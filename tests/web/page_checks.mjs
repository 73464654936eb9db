// What the browser test checks inside the page (tests/web/browser_test.mjs
// imports it there): the controls against the LV2 bundles' ports as lilv
// reads them and against the setup windows' trackbars, window.fxsuite's
// renders and figures and the worklet's playback (A/B switched while it
// plays) against the LV2 bundles', and the figure redrawn as a setting
// changes. Returns one line per fault.
import { compareCases, figureDifference, firstDifference, parseCases, parsePlots, splitReference } from "./identity.mjs";

async function fetched(path, as) {
  const response = await fetch(path);
  if (!response.ok) throw new Error(`${path}: ${response.status}`);
  return as === "text" ? response.text() : new Uint8Array(await response.arrayBuffer());
}

// ports.txt: one port a line, "effect symbol minimum maximum default name...".
function parsePorts(text) {
  const ports = {};
  for (const line of text.split("\n")) {
    const [key, symbol, minimum, maximum, byDefault, ...name] = line.split(" ");
    if (!symbol) continue;
    // Floats, as the host holds them.
    (ports[key] ||= {})[symbol] = {
      minimum: Math.fround(+minimum), maximum: Math.fround(+maximum), byDefault: Math.fround(+byDefault), name: name.join(" "),
    };
  }
  return ports;
}

function clickButton(selector) {
  const button = document.querySelector(selector);
  if (!button) throw new Error(`no ${selector} on the page`);
  button.click();
}

// Each effect shown in turn, at its defaults: one control per row but the
// bypass (the A/B button, the port `enabled`), labelled, ranged and set as
// the port.
function checkControls(ports) {
  const faults = [];
  for (const effect of window.fxsuite.effects) {
    clickButton(`#effects button[data-effect="${effect.key}"]`);
    clickButton("#defaults");
    const theirs = ports[effect.key] || {};
    for (const row of effect.rows) {
      const where = `${effect.key} ${row.name}`;
      if (row.bypass) {
        if (!theirs.enabled) faults.push(`${where}: the bundle has no port enabled`);
        if (document.querySelector(`[data-param="${row.name}"]`)) faults.push(`${where}: a control beside A/B`);
        continue;
      }
      const port = theirs[row.name];
      const box = document.querySelector(`#controls [data-param="${row.name}"]`);
      if (!port) { faults.push(`${where}: the bundle has no such port`); continue; }
      if (!box) { faults.push(`${where}: no control`); continue; }
      const legend = box.querySelector("legend").textContent;
      if (legend !== port.name) faults.push(`${where}: labelled "${legend}", the port "${port.name}"`);
      if (Math.fround(row.typedMinimum) !== port.minimum || Math.fround(row.typedMaximum) !== port.maximum)
        faults.push(`${where}: ${row.typedMinimum} to ${row.typedMaximum}, the port ${port.minimum} to ${port.maximum}`);
      if (Math.fround(row.typedDefault) !== port.byDefault)
        faults.push(`${where}: default ${row.typedDefault}, the port's ${port.byDefault}`);
      if (row.allNamed) {
        const radios = [...box.querySelectorAll("input[type=radio]")];
        const names = radios.map((r) => r.dataset.choice).join(",");
        if (names !== row.choices.map((c) => c.name).join(","))
          faults.push(`${where}: choices ${names}, the table's ${row.choices.map((c) => c.name)}`);
        const checked = radios.find((r) => r.checked);
        if (!checked || Number(checked.value) !== row.defaultValue) faults.push(`${where}: the default not chosen`);
      } else {
        const slider = box.querySelector("input[type=range]");
        const typed = box.querySelector("input.typed");
        if (Number(slider.min) !== row.minimum || Number(slider.max) !== row.maximum)
          faults.push(`${where}: slider ${slider.min} to ${slider.max}, the row ${row.minimum} to ${row.maximum}`);
        if (Number(slider.value) !== row.defaultValue) faults.push(`${where}: slider at ${slider.value}`);
        if (!typed || typed.value.toLowerCase() !== row.defaultText.toLowerCase())
          faults.push(`${where}: shows "${typed && typed.value}", the default is "${row.defaultText}"`);
        for (const choice of row.choices)
          if (![...box.querySelectorAll("button")].some((b) => b.dataset.choice === choice.name))
            faults.push(`${where}: no button for ${choice.name}`);
        faults.push(...checkSteps(where, row, slider));
      }
    }
  }
  return faults;
}

// The slider steps as the window's trackbar: its line, its ticks, Page Up a
// page toward the top of the range (held there) and Page Down back; with no
// trackbar (the saturation's painted panel) a stored unit and no ticks.
function checkSteps(where, row, slider) {
  const faults = [];
  const list = slider.list ? [...slider.list.options].map((o) => Number(o.value)) : [];
  const trackbar = row.trackbar || { line: 1, ticks: [] };
  if (Number(slider.step) !== trackbar.line) faults.push(`${where}: step ${slider.step}, the trackbar's ${trackbar.line}`);
  if (list.join(",") !== trackbar.ticks.join(",")) faults.push(`${where}: ticks ${list}, the trackbar's ${trackbar.ticks}`);
  if (!row.trackbar) return faults;
  const press = (key) => slider.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  const start = Number(slider.value);
  press("PageUp");
  const up = Math.min(row.maximum, start + row.trackbar.page);
  if (Number(slider.value) !== up) faults.push(`${where}: Page Up from ${start} gave ${slider.value}, not ${up}`);
  press("PageDown");
  if (Number(slider.value) !== Math.max(row.minimum, up - row.trackbar.page))
    faults.push(`${where}: Page Down gave ${slider.value}`);
  return faults;
}

export async function run() {
  const faults = [];
  const ports = parsePorts(await fetched("/reference/ports.txt", "text"));
  faults.push(...checkControls(ports));
  const cases = parseCases(await fetched("/tests/cases.txt", "text"));
  const reference = (n) => fetched(`/reference/${n}.f32`);
  const renders = await compareCases(cases, reference,
    (c, channels) => window.fxsuite.render(c.key, c.settings, channels, c.rate, c.block, c.changes));
  faults.push(...renders.map((f) => `fxsuite.render: ${f}`));
  // Playback runs the worklet's 128-frame quanta: the cases at that length,
  // A/B switched at their frames as the button switches it.
  for (let n = 0; n < cases.length; n++) {
    const c = cases[n];
    if (c.block !== 128) continue;
    const [inL, inR, outL, outR] = splitReference(await reference(n), c.frames);
    const played = await window.fxsuite.playOffline(c.key, c.settings, [inL, inR], c.rate, c.changes);
    const at = firstDifference([outL, outR], played);
    if (at >= 0)
      faults.push(`worklet: ${c.line}: frame ${at} is ${played[0][at]}, ${played[1][at]}, the LV2 bundle wrote ` +
        `${outL[at]}, ${outR[at]} (input ${inL[at]}, ${inR[at]})`);
  }
  const plots = parsePlots(await fetched("/tests/plots.txt", "text"));
  for (let n = 0; n < plots.length; n++) {
    const p = plots[n];
    const difference = figureDifference(await fetched(`/reference/plot-${n}.csv`, "text"),
      window.fxsuite.plot(p.key, p.settings, p.rate, true));
    if (difference) faults.push(`fxsuite.plot: ${p.line}: ${difference}`);
  }
  faults.push(...await checkFigureShown());
  return faults;
}

async function figureShown(after) {
  const box = document.getElementById("plot");
  for (const started = Date.now(); !box.dataset.shown || box.dataset.shown === after;) {
    if (Date.now() - started > 10000) return false;
    await new Promise((r) => setTimeout(r, 20));
  }
  return true;
}

function canvasPixels(canvas) {
  return canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
}

// Each effect's figure drawn, a canvas a panel with something on it; moving
// the ring modulator's frequency draws it again, otherwise.
async function checkFigureShown() {
  const faults = [];
  for (const effect of window.fxsuite.effects) {
    const before = document.getElementById("plot").dataset.shown;
    clickButton(`#effects button[data-effect="${effect.key}"]`);
    clickButton("#defaults");
    if (!await figureShown(before)) { faults.push(`${effect.key}: no figure shown in 10 s`); continue; }
    const figure = window.fxsuite.plot(effect.key, {});
    const canvases = [...document.querySelectorAll("#plot canvas")];
    if (canvases.length !== figure.panels.length)
      faults.push(`${effect.key}: ${canvases.length} panels drawn, the figure has ${figure.panels.length}`);
    for (const canvas of canvases)
      if (!canvasPixels(canvas).some((v, i) => i % 4 === 3 && v !== 0)) faults.push(`${effect.key}: ${canvas.dataset.panel} is blank`);
  }
  const shown = document.getElementById("plot").dataset.shown;
  const drawn = canvasPixels(document.querySelector("#plot canvas")).join();
  const slider = document.querySelector('[data-param="ringFreq"] input[type=range]');
  slider.value = String(Number(slider.value) + 1500);
  slider.dispatchEvent(new Event("input", { bubbles: true }));
  if (!await figureShown(shown)) faults.push("ringmod: no figure after ringFreq moved");
  else if (canvasPixels(document.querySelector("#plot canvas")).join() === drawn)
    faults.push("ringmod: the figure is drawn the same after ringFreq moved");
  return faults;
}

// The built-in sample opened as a visitor opens it, the saturation shown
// (its meters beside the waveforms), for the screenshot: faults when the
// sample does not decode or no waveform is drawn.
export async function openSample() {
  clickButton("#use-sample");
  const started = Date.now();
  while (!document.getElementById("source-name").textContent.startsWith("built-in sample")) {
    if (Date.now() - started > 10000) return ["the built-in sample did not open in 10 s"];
    await new Promise((r) => setTimeout(r, 50));
  }
  const shown = document.getElementById("plot").dataset.shown;
  clickButton('#effects button[data-effect="saturation"]');
  const faults = (await figureShown(shown)) ? [] : ["saturation: no figure shown in 10 s"];
  for (const id of ["wave-in", "wave-out"]) {
    const canvas = document.getElementById(id);
    const pixels = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    if (!pixels.some((v, i) => i % 4 === 3 && v !== 0)) faults.push(`${id}: no waveform drawn`);
  }
  if (document.getElementById("play").disabled) faults.push("Play is not offered once a sound is open");
  faults.push(...await checkPlayback());
  return faults;
}

// Play through the worklet in real time: the saturation's meters rise from
// silence while it plays; Stop ends it.
async function checkPlayback() {
  clickButton("#play");
  const meters = () => [...document.querySelectorAll("#meters meter")].map((m) => m.value);
  const started = Date.now();
  while (!meters().some((level) => level > -40)) {
    if (Date.now() - started > 5000) {
      clickButton("#play");
      return [`playing, the meters stayed at ${meters().join(", ")} dB for 5 s`];
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  clickButton("#play");
  for (const waited = Date.now(); document.getElementById("play").textContent !== "Play";) {
    if (Date.now() - waited > 2000) return ["Stop did not stop in 2 s"];
    await new Promise((r) => setTimeout(r, 20));
  }
  return [];
}
