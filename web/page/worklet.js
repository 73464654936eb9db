// The effect in the audio thread: one instance of the page's module, fed
// each render quantum. The page sends it stored parameter values as the
// controls change, and A/B as the parameter `enabled` (the LV2 port of that
// name, 1 on, 0 bypassed), which the page can set at an exact frame; it
// sends back the meters.
import { EffectModule } from "./fxmodule.js";

class EffectProcessor extends AudioWorkletProcessor {
  static get parameterDescriptors() {
    return [{ name: "enabled", defaultValue: 1, minValue: 0, maxValue: 1, automationRate: "k-rate" }];
  }

  constructor(options) {
    super();
    const { compiled, stored } = options.processorOptions;
    this.module = new EffectModule(compiled);
    this.bypassRow = this.module.description.rows.findIndex((row) => row.bypass);
    this.instance = this.module.create(sampleRate);
    this.apply(stored);
    this.frames = 0;
    this.port.onmessage = (event) => {
      if (event.data.stored) this.apply(event.data.stored);
      if (event.data.restart) this.instance.restart();
    };
  }

  // Every row but the bypass, which `enabled` sets.
  apply(stored) {
    stored.forEach((value, row) => {
      if (row !== this.bypassRow) this.instance.setStored(row, value);
    });
  }

  process(inputs, outputs, parameters) {
    const input = inputs[0];
    const output = outputs[0];
    const frames = output[0].length;
    const silence = new Float32Array(frames);
    const left = input[0] || silence;
    const right = input[1] || left;
    // The value at the quantum's first frame, as a host sets a port between two runs.
    if (this.bypassRow >= 0) this.instance.setStored(this.bypassRow, parameters.enabled[0] > 0.5 ? 0 : 1);
    this.instance.run(left, right, output[0], output[1] || new Float32Array(frames), 0, frames);
    this.frames += frames;
    // The meters about twenty times a second.
    if (this.module.description.meters.length && this.frames >= sampleRate / 20) {
      this.frames = 0;
      this.port.postMessage({ meters: this.module.description.meters.map((_, m) => this.instance.meter(m)) });
    }
    return true;
  }
}

registerProcessor("fxsuite-effect", EffectProcessor);
