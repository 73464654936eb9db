// What the browser test checks inside the page (tests/web/browser_test.mjs
// imports it there): the controls against the LV2 bundles' ports as lilv
// reads them, window.fxsuite's renders and the worklet's playback against
// the LV2 bundles' renders. Returns one line per fault.
import { compareCases, parseCases, splitReference, firstDifference } from "./identity.mjs";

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
      }
    }
  }
  return faults;
}

export async function run() {
  const faults = [];
  const ports = parsePorts(await fetched("/reference/ports.txt", "text"));
  faults.push(...checkControls(ports));
  const cases = parseCases(await fetched("/tests/cases.txt", "text"));
  const reference = (n) => fetched(`/reference/${n}.f32`);
  const renders = await compareCases(cases, reference,
    (c, channels) => window.fxsuite.render(c.key, c.settings, channels, c.rate, c.block));
  faults.push(...renders.map((f) => `fxsuite.render: ${f}`));
  // Playback runs the worklet's 128-frame quanta: the cases at that length.
  for (let n = 0; n < cases.length; n++) {
    const c = cases[n];
    if (c.block !== 128) continue;
    const [inL, inR, outL, outR] = splitReference(await reference(n), c.frames);
    const played = await window.fxsuite.playOffline(c.key, c.settings, [inL, inR], c.rate);
    const at = firstDifference([outL, outR], played);
    if (at >= 0)
      faults.push(`worklet: ${c.line}: frame ${at} is ${played[0][at]}, ${played[1][at]}, the LV2 bundle wrote ` +
        `${outL[at]}, ${outR[at]} (input ${inL[at]}, ${inR[at]})`);
  }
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
  clickButton('#effects button[data-effect="saturation"]');
  const faults = [];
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
