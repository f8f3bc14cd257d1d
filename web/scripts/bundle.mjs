// Builds the page into dist/ and the ES-module API into api/dist/ from the
// engine emscripten made (vorka-engine.mjs and .wasm in the directory given
// as the first argument). Prints the sizes, gzipped.
import { build } from "esbuild";
import { createHash } from "node:crypto";
import { copyFileSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";
import { execFileSync } from "node:child_process";

const web = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const engineDir = resolve(process.argv[2] ?? join(web, "..", "build-wasm", "wasm"));
const engineModule = join(engineDir, "vorka-engine.mjs");
const engineWasm = join(engineDir, "vorka-engine.wasm");
const engineNode = join(engineDir, "vorka-engine-node.mjs");

// "./vorka-engine.mjs" from api/vorka.ts: bundled into the page, left as
// an import beside the API's own module (the node build's for node).
const engine = (external) => ({
  name: "vorka-engine",
  setup(b) {
    b.onResolve({ filter: /^\.\/vorka-engine\.mjs$/ }, () =>
      external ? { path: external, external: true } : { path: engineModule });
  },
});

const common = { bundle: true, format: "esm", target: "es2020", legalComments: "none", logLevel: "warning" };
const inside = (yes) => ({ define: { VORKA_WASM_INSIDE: String(yes) } });

const dist = join(web, "dist");
rmSync(dist, { recursive: true, force: true });
mkdirSync(dist, { recursive: true });
await build({
  ...common,
  entryPoints: [join(web, "src", "main.ts")],
  outfile: join(dist, "app.js"),
  minify: true,
  loader: { ".A": "text" },
  ...inside(false),
  plugins: [engine(null)],
});
for (const f of ["index.html", "style.css"]) copyFileSync(join(web, "src", f), join(dist, f));
copyFileSync(engineWasm, join(dist, "vorka-engine.wasm"));
const files = ["index.html", "style.css", "app.js", "vorka-engine.wasm"];
const hash = createHash("sha256");
for (const f of files) hash.update(readFileSync(join(dist, f)));
writeFileSync(join(dist, "sw.js"), readFileSync(join(web, "src", "sw.js"), "utf8")
  .replace("@BUILD@", hash.digest("hex").slice(0, 12))
  .replace("@FILES@", JSON.stringify(["./", ...files])));

const api = join(web, "api", "dist");
rmSync(api, { recursive: true, force: true });
mkdirSync(api, { recursive: true });
await build({
  ...common,
  entryPoints: [join(web, "api", "vorka.ts")],
  outfile: join(api, "vorka.js"),
  ...inside(false),
  plugins: [engine("./vorka-engine.mjs")],
});
await build({
  ...common,
  entryPoints: [join(web, "api", "vorka.ts")],
  outfile: join(api, "vorka-node.js"),
  ...inside(true),
  plugins: [engine("./vorka-engine-node.mjs")],
});
copyFileSync(engineModule, join(api, "vorka-engine.mjs"));
copyFileSync(engineWasm, join(api, "vorka-engine.wasm"));
copyFileSync(engineNode, join(api, "vorka-engine-node.mjs"));
copyFileSync(join(web, "api", "package.json"), join(api, "package.json"));
copyFileSync(join(web, "..", "LICENSE"), join(api, "LICENSE"));
execFileSync(process.execPath, [join(web, "node_modules", "typescript", "bin", "tsc"),
  "--declaration", "--emitDeclarationOnly", "--target", "ES2020", "--module", "ES2020",
  "--moduleResolution", "bundler", "--allowImportingTsExtensions", "--skipLibCheck", "--strict",
  "--lib", "ES2020,DOM", "--outDir", api, join(web, "api", "vorka.ts")], { stdio: "inherit" });
rmSync(join(api, "vorka-engine.d.mts"), { force: true });

const size = (f) => {
  const bytes = readFileSync(f);
  return `${(bytes.length / 1024).toFixed(1)} KiB, ${(gzipSync(bytes, { level: 9 }).length / 1024).toFixed(1)} KiB gzipped`;
};
console.log(`dist/app.js: ${size(join(dist, "app.js"))}`);
console.log(`dist/vorka-engine.wasm: ${size(join(dist, "vorka-engine.wasm"))}`);
console.log(`api/dist/vorka.js: ${size(join(api, "vorka.js"))}`);
console.log(`api/dist/vorka-engine.mjs: ${size(join(api, "vorka-engine.mjs"))}`);
console.log(`api/dist/vorka-engine-node.mjs: ${size(join(api, "vorka-engine-node.mjs"))}`);
