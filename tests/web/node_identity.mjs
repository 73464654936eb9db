// The effects' WebAssembly modules under node against the LV2 bundles, on
// the exact kernels and on the SSE2 paths (WebAssembly SIMD), case by case,
// and the figures the modules measure against those measured natively.
// usage: node node_identity.mjs WEB_DIR CASES PLOTS REFERENCE_DIR
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { EffectModule, renderWith } from "../../web/page/fxmodule.js";
import { compareCases, figureDifference, parseCases, parsePlots } from "./identity.mjs";

const [webDir, casesPath, plotsPath, referenceDir] = process.argv.slice(2);
const cases = parseCases(readFileSync(casesPath, "utf8"));
const plots = parsePlots(readFileSync(plotsPath, "utf8"));
const modules = {};
for (const key of new Set([...cases, ...plots].map((c) => c.key)))
  modules[key] = await EffectModule.fromBytes(readFileSync(join(webDir, `${key}.wasm`)));

let failed = 0;
for (const [path, name] of [[1, "sse2"], [0, "exact"]]) {
  for (const m of Object.values(modules)) m.useKernels(path);
  const failures = await compareCases(
    cases,
    (n) => readFileSync(join(referenceDir, `${n}.f32`)),
    (c, channels) => renderWith(modules[c.key], c.settings, channels, c.rate, c.block, c.changes),
  );
  for (const f of failures) console.log(`node, ${name} kernels: ${f}`);
  failed += failures.length;
  console.log(`node, ${name} kernels: ${cases.length - failures.length} of ${cases.length} cases as the LV2 bundles`);
}

let figures = 0;
plots.forEach((p, n) => {
  const instance = modules[p.key].create(p.rate);
  try {
    for (const [name, value] of Object.entries(p.settings)) instance.set(name, value);
    const difference = figureDifference(readFileSync(join(referenceDir, `plot-${n}.csv`), "utf8"),
      instance.plot(p.rate, "satType" in p.settings, true));
    if (difference) console.log(`node, figure: ${p.line}: ${difference}`);
    else figures++;
  } finally {
    instance.destroy();
  }
});
console.log(`node: ${figures} of ${plots.length} figures as measured natively through the LV2 bundles`);
failed += plots.length - figures;
process.exit(failed ? 1 : 0);
