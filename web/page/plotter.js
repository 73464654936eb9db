// Measures what a setting does away from the page's thread: each effect's
// module measuring through fresh instances of its plug-in, a request at a
// time, answered with the figure or the reason there is none.
import { EffectModule } from "./fxmodule.js";

const modules = new Map();

onmessage = (event) => {
  const { id, key, compiled, stored, rate, curveChosen } = event.data;
  try {
    if (!modules.has(key)) modules.set(key, new EffectModule(compiled));
    const instance = modules.get(key).create(rate);
    try {
      stored.forEach((value, row) => instance.setStored(row, value));
      postMessage({ id, key, figure: instance.plot(rate, curveChosen) });
    } finally {
      instance.destroy();
    }
  } catch (error) {
    postMessage({ id, key, error: String(error.message || error) });
  }
};
