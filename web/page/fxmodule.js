// One effect's WebAssembly module (web/module/effect_module.cpp) and its
// instances, for the page, its audio worklet and node alike: nothing here
// touches the document or fetches anything.

// The module's few imports: an empty environment, and nothing to do when
// its memory grows (views are made afresh for every call).
function imports(memory) {
  return {
    env: { emscripten_notify_memory_growth() {} },
    wasi_snapshot_preview1: {
      environ_sizes_get(countAt, bytesAt) {
        const view = new DataView(memory().buffer);
        view.setUint32(countAt, 0, true);
        view.setUint32(bytesAt, 0, true);
        return 0;
      },
      environ_get() { return 0; },
      proc_exit(code) { throw new Error(`effect module exited with ${code}`); },
    },
  };
}

// Audio worklets have no TextDecoder: the module's texts there are taken
// byte by byte (its tables are ASCII).
function decoded(bytes) {
  if (typeof TextDecoder !== "undefined") return new TextDecoder().decode(bytes);
  let text = "";
  for (const byte of bytes) text += String.fromCharCode(byte);
  return text;
}

export class EffectModule {
  // From a compiled WebAssembly.Module, synchronously (worklets, node).
  constructor(compiled) {
    let exports = null;
    const instance = new WebAssembly.Instance(compiled, imports(() => exports.memory));
    exports = instance.exports;
    this.fx = exports;
    exports._initialize();
    this.description = JSON.parse(this.text(exports.fx_describe()));
    this.blockFrames = exports.fx_block_frames();
  }

  static async fromBytes(bytes) {
    return new EffectModule(await WebAssembly.compile(bytes));
  }

  text(at) {
    if (!at) return null;
    const bytes = new Uint8Array(this.fx.memory.buffer);
    let end = at;
    while (bytes[end]) end++;
    return decoded(bytes.subarray(at, end));
  }

  // Calls `use` with each string in module memory, freed afterwards.
  withStrings(strings, use) {
    const encoded = strings.map((s) => new TextEncoder().encode(String(s)));
    const at = encoded.map((e) => this.fx.fx_alloc(e.length + 1));
    try {
      encoded.forEach((e, i) => {
        const bytes = new Uint8Array(this.fx.memory.buffer, at[i], e.length + 1);
        bytes.set(e);
        bytes[e.length] = 0;
      });
      return use(...at);
    } finally {
      at.forEach((a) => this.fx.fx_free(a));
    }
  }

  valueText(row, stored) {
    return this.text(this.fx.fx_value_text(row, stored));
  }

  // An axis's ticks at about `count` of them: [[value, label], ...].
  axisTicks(axis, count) {
    return JSON.parse(this.text(this.fx.fx_axis_ticks(axis.lowest, axis.highest, axis.log ? 1 : 0, axis.kilo ? 1 : 0,
      Math.max(2, Math.floor(count)))));
  }

  // 0 the exact kernels, 1 the SSE2 paths on WebAssembly SIMD.
  useKernels(path) {
    return this.fx.fx_use_kernels(path);
  }

  create(rate) {
    return new EffectInstance(this, rate);
  }
}

export class EffectInstance {
  constructor(module, rate) {
    this.module = module;
    this.handle = module.fx.fx_create(rate);
    if (!this.handle) throw new Error(`no memory for an instance at ${rate} Hz`);
  }

  destroy() {
    this.module.fx.fx_destroy(this.handle);
    this.handle = 0;
  }

  restart() {
    this.module.fx.fx_restart(this.handle);
  }

  // NAME=VALUE as fxrack's --set takes it; throws the reason when refused.
  set(name, value) {
    const why = this.module.withStrings([name, value], (n, v) => this.module.fx.fx_set(this.handle, n, v));
    if (why) throw new Error(this.module.text(why));
  }

  // Settings text ("a=1 b=lowpass"), as presets hold it.
  setAll(settings) {
    for (const setting of settings.trim().split(/\s+/)) {
      if (!setting) continue;
      const at = setting.indexOf("=");
      this.set(setting.slice(0, at), setting.slice(at + 1));
    }
  }

  stored(row) {
    return this.module.fx.fx_get_stored(this.handle, row);
  }

  setStored(row, value) {
    this.module.fx.fx_set_stored(this.handle, row, value);
  }

  // What this instance's setting does, measured at `rate` through fresh
  // instances: the figure (an object), or with `asCsv` its rows as fxrack
  // plot's --data writes them. Throws the reason a measurement failed.
  plot(rate, curveChosen, asCsv = false) {
    const text = this.module.text(this.module.fx.fx_plot(this.handle, rate, curveChosen ? 1 : 0, asCsv ? 1 : 0));
    if (asCsv) {
      if (text.startsWith("error: ")) throw new Error(text.slice(7));
      return text;
    }
    const figure = JSON.parse(text);
    if (figure.error) throw new Error(figure.error);
    return figure;
  }

  meter(index) {
    return this.module.fx.fx_meter(this.handle, index);
  }

  // `frames` (at most blockFrames) from left[from..] and right[from..] into
  // outLeft and outRight at the same place.
  run(left, right, outLeft, outRight, from, frames) {
    const fx = this.module.fx;
    const n = this.module.blockFrames;
    const input = new Float32Array(fx.memory.buffer, fx.fx_input(this.handle), 2 * n);
    input.set(left.subarray(from, from + frames), 0);
    input.set(right.subarray(from, from + frames), n);
    fx.fx_run(this.handle, frames);
    const output = new Float32Array(fx.memory.buffer, fx.fx_output(this.handle), 2 * n);
    outLeft.set(output.subarray(0, frames), from);
    outRight.set(output.subarray(n, n + frames), from);
  }
}

// The whole of `channels` through a fresh instance at `rate`, in runs of
// `blockFrames` (as a host's blocks; each split into the module's pieces),
// after `settings` (an object of names to numbers or words); `changes`,
// [{frame, settings}], are set at the block edges they name, as a host moves
// a control between two runs.
export function renderWith(module, settings, channels, rate, blockFrames, changes = []) {
  const setAll = (instance, values) => {
    for (const [name, value] of Object.entries(values || {})) instance.set(name, value);
  };
  const block = Math.floor(blockFrames);
  for (const change of changes)
    if (!(change.frame % block === 0)) throw new Error(`a change at frame ${change.frame}: not a block edge`);
  const atEdge = (instance, frame) => {
    for (const change of changes) if (change.frame === frame) setAll(instance, change.settings);
  };
  return renderThrough(module, (instance) => setAll(instance, settings), channels, rate, blockFrames, atEdge);
}

// The same after `setUp(instance)` has set the fresh instance's parameters;
// `atEdge(instance, frame)`, where given, before each block.
export function renderThrough(module, setUp, channels, rate, blockFrames, atEdge = null) {
  const [left, right] = channels;
  const frames = left.length;
  const block = Math.floor(blockFrames);
  if (!(block >= 1)) throw new Error(`block length ${blockFrames}: must be a whole number of frames from 1`);
  if (right.length !== frames) throw new Error("the two channels differ in length");
  const instance = module.create(rate);
  try {
    setUp(instance);
    const outLeft = new Float32Array(frames);
    const outRight = new Float32Array(frames);
    for (let done = 0; done < frames; ) {
      if (atEdge) atEdge(instance, done);
      const end = Math.min(frames, done + block);
      for (let at = done; at < end; ) {
        const count = Math.min(end - at, module.blockFrames);
        instance.run(left, right, outLeft, outRight, at, count);
        at += count;
      }
      done = end;
    }
    return [outLeft, outRight];
  } finally {
    instance.destroy();
  }
}
