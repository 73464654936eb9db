// The page's renders against the LV2 bundle's, case by case (tests/web/
// cases.txt and the reference files lv2_reference writes): shared by the
// node check and the check that runs in the browser, which differ only in
// how they read files and which render they call.

// One case per line that is not a comment: effect, rate, block frames,
// frames, seed, then NAME=VALUE settings; after each @FRAME, those set at
// that frame (`changes`, [{frame, settings}]).
export function parseCases(text) {
  const cases = [];
  for (const line of text.split("\n")) {
    const words = line.trim().split(/\s+/);
    if (!words[0] || words[0].startsWith("#")) continue;
    const [key, rate, block, frames, seed, ...sets] = words;
    const settings = {};
    const changes = [];
    let into = settings;
    for (const set of sets) {
      if (set.startsWith("@")) {
        changes.push({ frame: +set.slice(1), settings: (into = {}) });
        continue;
      }
      const at = set.indexOf("=");
      into[set.slice(0, at)] = set.slice(at + 1);
    }
    cases.push({ key, rate: +rate, block: +block, frames: +frames, seed: +seed, settings, changes, line: line.trim() });
  }
  return cases;
}

// One figure per line that is not a comment: effect, rate, NAME=VALUE settings.
export function parsePlots(text) {
  const plots = [];
  for (const line of text.split("\n")) {
    const [key, rate, ...sets] = line.trim().split(/\s+/);
    if (!key || key.startsWith("#")) continue;
    const settings = {};
    for (const set of sets) settings[set.slice(0, set.indexOf("="))] = set.slice(set.indexOf("=") + 1);
    plots.push({ key, rate: +rate, settings, line: line.trim() });
  }
  return plots;
}

// Where a figure's CSV differs from the reference's, or null: the same rows,
// names and marks, the numbers alike to a millionth (the module's C library
// is musl's, the native one glibc's; their sines and logarithms may part in
// the last bits).
export function figureDifference(expected, actual) {
  const want = expected.trimEnd().split("\n"), got = actual.trimEnd().split("\n");
  if (want.length !== got.length) return `${got.length} rows, the reference ${want.length}`;
  const alike = (a, b) => a === b || Math.abs(a - b) <= 1e-6 * Math.max(1, Math.abs(a));
  for (let i = 0; i < want.length; i++) {
    if (want[i] === got[i]) continue;
    const w = want[i].split(","), g = got[i].split(",");
    const [wy, wx] = [Number(w.pop()), Number(w.pop())];
    const [gy, gx] = [Number(g.pop()), Number(g.pop())];
    if (w.join(",") !== g.join(",") || !alike(wx, gx) || !alike(wy, gy))
      return `row ${i + 1} is "${got[i]}", the reference "${want[i]}"`;
  }
  return null;
}

// A reference file: input left, right, output left, right.
export function splitReference(bytes, frames) {
  const all = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.byteLength / 4);
  if (all.length !== 4 * frames) throw new Error(`reference holds ${all.length / 4} frames, not ${frames}`);
  return [0, 1, 2, 3].map((c) => all.slice(c * frames, (c + 1) * frames));
}

// The first frame where two renders differ bit for bit, or -1.
export function firstDifference(expected, actual) {
  for (let c = 0; c < 2; c++) {
    const a = new Uint32Array(expected[c].buffer, expected[c].byteOffset, expected[c].length);
    const b = new Uint32Array(actual[c].buffer, actual[c].byteOffset, actual[c].length);
    if (a.length !== b.length) return 0;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return i;
  }
  return -1;
}

// Every case through `render(case, [left, right])`, which makes the case's
// changes too; one line per failure.
export async function compareCases(cases, readReference, render) {
  const failures = [];
  for (let n = 0; n < cases.length; n++) {
    const c = cases[n];
    const [inL, inR, outL, outR] = splitReference(await readReference(n), c.frames);
    const got = await render(c, [inL, inR]);
    const at = firstDifference([outL, outR], got);
    if (at >= 0) {
      const channel = got[0][at] !== outL[at] ? 0 : 1;
      const want = channel ? outR[at] : outL[at];
      failures.push(`${c.line}: frame ${at} is ${got[channel][at]}, the LV2 bundle wrote ${want}`);
    }
  }
  return failures;
}
