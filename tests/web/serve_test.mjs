// The page's server hands out files below its folders and nothing else,
// whatever the request's path says.
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { request } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startServer } from "../../web/serve.mjs";

const top = mkdtempSync(join(tmpdir(), "fx-serve-"));
mkdirSync(join(top, "page", "sub"), { recursive: true });
writeFileSync(join(top, "secret.txt"), "outside\n");
writeFileSync(join(top, "page", "index.html"), "page\n");
writeFileSync(join(top, "page", "sub", "a.wasm"), "wasm\n");
writeFileSync(join(top, "pagex.txt"), "a sibling whose name starts like the folder\n");

// path, method, status, body or content type wanted
const cases = [
  ["/", "GET", 200, "page\n"],
  ["/sub/a.wasm", "GET", 200, "application/wasm"],
  ["/sub/", "GET", 404],
  ["/../secret.txt", "GET", 404],
  ["/%2e%2e/secret.txt", "GET", 404],
  ["/sub/..%2f..%2fsecret.txt", "GET", 404],
  ["/..%5csecret.txt", "GET", 404],
  ["/../pagex.txt", "GET", 404],
  ["/index.html%00.txt", "GET", 404],
  ["/%zz", "GET", 404],
  ["/", "POST", 405],
  ["/", "HEAD", 200],
];

const server = await startServer([["/", join(top, "page")]]);
const port = server.address().port;
let failed = 0;
for (const [path, method, status, wanted] of cases) {
  const [code, type, body] = await new Promise((done, fail) => {
    // The path as written, not normalised by a URL parser.
    const r = request({ host: "127.0.0.1", port, method, path }, (response) => {
      let text = "";
      response.on("data", (chunk) => { text += chunk; });
      response.on("end", () => done([response.statusCode, response.headers["content-type"], text]));
    });
    r.on("error", fail);
    r.end();
  });
  const ok = code === status && (!wanted || body === wanted || type === wanted);
  if (!ok) {
    failed++;
    console.log(`serve: ${method} ${path}: ${code} ${type} ${JSON.stringify(body)}, wanted ${status} ${wanted || ""}`);
  }
}
server.close();
rmSync(top, { recursive: true, force: true });
console.log(`serve: ${cases.length - failed} of ${cases.length} requests answered as they should be`);
process.exit(failed ? 1 : 0);
