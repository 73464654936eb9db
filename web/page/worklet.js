// The effect in the audio thread: one instance of the page's module, fed
// each render quantum; the page sends it stored parameter values as the
// controls change, and it sends back the meters.
import { EffectModule } from "./fxmodule.js";

class EffectProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { compiled, stored } = options.processorOptions;
    this.module = new EffectModule(compiled);
    this.instance = this.module.create(sampleRate);
    this.apply(stored);
    this.frames = 0;
    this.port.onmessage = (event) => {
      if (event.data.stored) this.apply(event.data.stored);
      if (event.data.restart) this.instance.restart();
    };
  }

  apply(stored) {
    stored.forEach((value, row) => this.instance.setStored(row, value));
  }

  process(inputs, outputs) {
    const input = inputs[0];
    const output = outputs[0];
    const frames = output[0].length;
    const silence = new Float32Array(frames);
    const left = input[0] || silence;
    const right = input[1] || left;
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
