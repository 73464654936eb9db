// The page's renders against the LV2 bundle's, case by case (tests/web/
// cases.txt and the reference files lv2_reference writes): shared by the
// node check and the check that runs in the browser, which differ only in
// how they read files and which render they call.

// One case per line that is not a comment: effect, rate, block frames,
// frames, seed, then NAME=VALUE settings.
export function parseCases(text) {
  const cases = [];
  for (const line of text.split("\n")) {
    const words = line.trim().split(/\s+/);
    if (!words[0] || words[0].startsWith("#")) continue;
    const [key, rate, block, frames, seed, ...sets] = words;
    const settings = {};
    for (const set of sets) {
      const at = set.indexOf("=");
      settings[set.slice(0, at)] = set.slice(at + 1);
    }
    cases.push({ key, rate: +rate, block: +block, frames: +frames, seed: +seed, settings, line: line.trim() });
  }
  return cases;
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

// Every case through `render(case, [left, right])`; one line per failure.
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
