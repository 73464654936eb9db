// The effects' WebAssembly modules under node against the LV2 bundles, on
// the exact kernels and on the SSE2 paths (WebAssembly SIMD), case by case.
// usage: node node_identity.mjs WEB_DIR CASES REFERENCE_DIR
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { EffectModule, renderWith } from "../../web/page/fxmodule.js";
import { compareCases, parseCases } from "./identity.mjs";

const [webDir, casesPath, referenceDir] = process.argv.slice(2);
const cases = parseCases(readFileSync(casesPath, "utf8"));
const modules = {};
for (const key of new Set(cases.map((c) => c.key)))
  modules[key] = await EffectModule.fromBytes(readFileSync(join(webDir, `${key}.wasm`)));

let failed = 0;
for (const [path, name] of [[1, "sse2"], [0, "exact"]]) {
  for (const m of Object.values(modules)) m.useKernels(path);
  const failures = await compareCases(
    cases,
    (n) => readFileSync(join(referenceDir, `${n}.f32`)),
    (c, channels) => renderWith(modules[c.key], c.settings, channels, c.rate, c.block),
  );
  for (const f of failures) console.log(`node, ${name} kernels: ${f}`);
  failed += failures.length;
  console.log(`node, ${name} kernels: ${cases.length - failures.length} of ${cases.length} cases as the LV2 bundles`);
}
process.exit(failed ? 1 : 0);
