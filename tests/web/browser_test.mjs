// The page in Debian's headless Chromium, driven over the DevTools protocol
// on a pipe: every effect's controls against its LV2 bundle's ports, the
// case table rendered through window.fxsuite against the LV2 bundles bit
// for bit, playback through the audio worklet in an offline context against
// the same render, the figures, and screenshots kept in OUT_DIR (page.png,
// and page-narrow.png at a phone's width). Skips, with the reason, where
// Chromium cannot start.
// usage: node browser_test.mjs WEB_DIR REFERENCE_DIR OUT_DIR
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { startServer } from "../../web/serve.mjs";

const [webDir, referenceDir, outDir] = process.argv.slice(2);
const here = dirname(fileURLToPath(import.meta.url));
const chromium = process.env.FX_CHROMIUM || "/usr/bin/chromium";

function skip(reason) {
  console.log(`browser test skipped: ${reason}`);
  process.exit(0);
}

// One DevTools connection on Chromium's pipe: NUL-terminated JSON messages.
class DevTools {
  constructor(child) {
    this.child = child;
    this.next = 1;
    this.waiting = new Map();
    this.events = [];
    let pending = "";
    child.stdio[4].on("data", (chunk) => {
      pending += chunk.toString("utf8");
      let end;
      while ((end = pending.indexOf("\0")) >= 0) {
        const message = JSON.parse(pending.slice(0, end));
        pending = pending.slice(end + 1);
        const waiter = this.waiting.get(message.id);
        if (waiter) {
          this.waiting.delete(message.id);
          if (message.error) waiter.failed(new Error(`${waiter.method}: ${message.error.message}`));
          else waiter.done(message.result);
        } else if (message.method) {
          this.events.push(message);
        }
      }
    });
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.next++;
    this.child.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + "\0");
    return new Promise((done, failed) => this.waiting.set(id, { done, failed, method }));
  }
}

function withTimeout(promise, seconds, what) {
  let timer;
  return Promise.race([
    promise.finally(() => clearTimeout(timer)),
    new Promise((_, failed) => { timer = setTimeout(() => failed(new Error(`${what}: no answer in ${seconds} s`)), seconds * 1000); }),
  ]);
}

// Keys as a user presses them, through Chromium's input.
async function press(page, key, keyCode) {
  for (const type of ["keyDown", "keyUp"])
    await page("Input.dispatchKeyEvent", { type, key, code: key, windowsVirtualKeyCode: keyCode });
}

// From the top of the page, Tab reaches every control of the delay (the
// effect with the most) and the page's own; Page Up on a focused slider
// moves it by its trackbar's page.
async function checkKeyboard(page, evaluate) {
  const faults = [];
  const wanted = await evaluate(`(() => {
    document.querySelector('#effects button[data-effect="delay"]').click();
    document.querySelector("#defaults").click();
    document.activeElement.blur();
    const params = [...document.querySelectorAll("#controls [data-param]")].map((box) => box.dataset.param);
    return [...params, "use-sample", "file", "play", "ab", "preset", "defaults", "delay", "ringmod"];
  })()`);
  const reached = new Set();
  for (let n = 0; n < 120 && wanted.some((w) => !reached.has(w)); n++) {
    await press(page, "Tab", 9);
    reached.add(await evaluate(`(() => {
      const e = document.activeElement, box = e.closest("[data-param]");
      return box ? box.dataset.param : e.id || e.dataset.effect || e.tagName;
    })()`));
  }
  const missed = wanted.filter((w) => !reached.has(w));
  if (missed.length) faults.push(`keyboard: Tab never reaches ${missed.join(", ")}`);
  const [before, step] = await evaluate(`(() => {
    const slider = document.querySelector('[data-param="delayTime"] input[type=range]');
    slider.focus();
    return [Number(slider.value), window.fxsuite.effects[0].rows.find((r) => r.name === "delayTime").trackbar.page];
  })()`);
  await press(page, "PageUp", 33);
  const after = await evaluate(`Number(document.querySelector('[data-param="delayTime"] input[type=range]').value)`);
  if (after !== before + step) faults.push(`keyboard: Page Up moved delayTime from ${before} to ${after}, not by ${step}`);
  return faults;
}

if (!existsSync(chromium)) skip(`${chromium} is not installed (./fx setup installs it for ./fx test)`);

const server = await startServer([["/tests/", here], ["/reference/", referenceDir], ["/", webDir]]);
const address = `http://127.0.0.1:${server.address().port}/`;
const profile = mkdtempSync(join(tmpdir(), "fx-chromium-"));
const flags = [
  "--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--remote-debugging-pipe", `--user-data-dir=${profile}`,
  "--autoplay-policy=no-user-gesture-required", "--window-size=1000,1400",
];
// Chromium refuses to run as root inside its sandbox.
if (process.getuid && process.getuid() === 0) flags.push("--no-sandbox");
const child = spawn(chromium, [...flags, "about:blank"], { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
let stderr = "";
child.stdio[2].on("data", (chunk) => { stderr += chunk; });
let exited = false;
child.on("exit", () => { exited = true; });
const stop = () => {
  if (!exited) child.kill("SIGTERM");
  server.close();
  try { rmSync(profile, { recursive: true, force: true }); } catch {}
};

let failures = [];
try {
  const devtools = new DevTools(child);
  let version;
  try {
    version = await withTimeout(devtools.send("Browser.getVersion"), 30, "Chromium");
  } catch (error) {
    stop();
    skip(`Chromium did not start: ${error.message}; ${stderr.trim().split("\n").slice(-2).join(" ")}`);
  }
  const { targetId } = await devtools.send("Target.createTarget", { url: "about:blank" });
  const { sessionId } = await devtools.send("Target.attachToTarget", { targetId, flatten: true });
  const page = (method, params) => devtools.send(method, params, sessionId);
  await page("Page.enable");
  await page("Runtime.enable");
  await page("Page.navigate", { url: address });
  const evaluate = async (expression, seconds = 60) => {
    const result = await withTimeout(
      page("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true }), seconds, expression.slice(0, 40));
    if (result.exceptionDetails)
      throw new Error(result.exceptionDetails.exception?.description || result.exceptionDetails.text);
    return result.result.value;
  };
  // The page is ready when its modules are loaded and its controls made.
  const started = Date.now();
  while (!(await evaluate("document.body && document.body.dataset.ready === 'true'").catch(() => false))) {
    if (Date.now() - started > 30000) {
      const log = devtools.events.filter((e) => e.method === "Runtime.exceptionThrown")
        .map((e) => e.params.exceptionDetails.exception?.description).join("; ");
      throw new Error(`the page did not get ready in 30 s ${log}`);
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  failures = await evaluate(`import("/tests/page_checks.mjs").then((checks) => checks.run())`, 120);
  failures.push(...await evaluate(`import("/tests/page_checks.mjs").then((checks) => checks.openSample())`, 30));
  mkdirSync(outDir, { recursive: true });
  const screenshot = async (name) => {
    const shot = await page("Page.captureScreenshot", { format: "png", captureBeyondViewport: true });
    writeFileSync(join(outDir, name), Buffer.from(shot.data, "base64"));
  };
  await screenshot("page.png");
  // At a phone's width nothing may stick out sideways.
  await page("Emulation.setDeviceMetricsOverride", { width: 390, height: 844, deviceScaleFactor: 1, mobile: true });
  await evaluate("new Promise((r) => setTimeout(r, 300))");
  const wide = await evaluate("document.documentElement.scrollWidth");
  if (wide > 390) failures.push(`at 390 pixels wide the page is ${wide} wide`);
  await screenshot("page-narrow.png");
  failures.push(...await checkKeyboard(page, evaluate));
  console.log(`browser test in ${version.product}: ${failures.length ? "failed" : "passed"}; screenshots ` +
    `${join(outDir, "page.png")} and page-narrow.png`);
} catch (error) {
  failures.push(String(error.message || error));
} finally {
  stop();
}
for (const f of failures) console.log(`browser: ${f}`);
process.exit(failures.length ? 1 : 0);
