// Serves the built page on 127.0.0.1: ./fx web [--port N] runs it, the
// browser test starts one of its own with its files mounted beside the page.
// Files only from below the folders it is given; GET and HEAD alone.
import { createReadStream, statSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, resolve, sep } from "node:path";

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".wav": "audio/wav",
  ".png": "image/png",
  ".txt": "text/plain; charset=utf-8",
  ".json": "application/json",
};

// The file a request names, below the folder mounted at its prefix; null
// for anything else (.. and encoded separators cannot climb out).
function fileFor(url, mounts) {
  let path;
  try {
    path = decodeURIComponent(new URL(url, "http://localhost").pathname);
  } catch {
    return null;
  }
  if (path.includes("\0")) return null;
  for (const [prefix, folder] of mounts) {
    if (!path.startsWith(prefix)) continue;
    const base = resolve(folder);
    const file = resolve(base, "." + sep + path.slice(prefix.length));
    if (file !== base && !file.startsWith(base + sep)) return null;
    try {
      const named = statSync(file).isDirectory() ? join(file, "index.html") : file;
      return statSync(named).isFile() ? named : null;
    } catch {
      return null;
    }
  }
  return null;
}

// Resolves with the server once it listens; `mounts` are [prefix, folder]
// pairs, the longest prefix first.
export function startServer(mounts, port = 0) {
  const server = createServer((request, response) => {
    if (request.method !== "GET" && request.method !== "HEAD") {
      response.writeHead(405, { Allow: "GET, HEAD" }).end();
      return;
    }
    const file = fileFor(request.url, mounts);
    if (!file) {
      response.writeHead(404, { "Content-Type": "text/plain" }).end("not found\n");
      return;
    }
    response.writeHead(200, {
      "Content-Type": types[extname(file)] || "application/octet-stream",
      "Cache-Control": "no-store",
      "X-Content-Type-Options": "nosniff",
    });
    if (request.method === "HEAD") response.end();
    else createReadStream(file).pipe(response);
  });
  return new Promise((done, failed) => {
    server.once("error", failed);
    server.listen(port, "127.0.0.1", () => done(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const args = process.argv.slice(2);
  const at = args.indexOf("--port");
  let port = 8000;
  if (at >= 0) {
    port = Number(args[at + 1]);
    args.splice(at, 2);
    if (!Number.isInteger(port) || port < 0 || port > 65535) {
      console.error(`fx web: --port ${process.argv[process.argv.indexOf("--port") + 1] ?? ""}: want a port from 0 to 65535`);
      process.exit(2);
    }
  }
  if (args.length !== 1) {
    console.error("usage: node serve.mjs PAGE_FOLDER [--port N]");
    process.exit(2);
  }
  startServer([["/", args[0]]], port).then(
    (server) => console.log(`fx web: the page is at http://127.0.0.1:${server.address().port}/ (Ctrl-C stops it)`),
    (error) => {
      console.error(`fx web: cannot listen on 127.0.0.1:${port}: ${error.message}`);
      process.exit(1);
    },
  );
}
