// vorka as an ES module: the program itself, compiled to WebAssembly, run
// on an in-memory file system (expand), and the same expansion with where
// each source line's output begins and its problems as records (map).
//
//   import { expand } from "vorka-wasm";
//   const r = await expand(".IF <cmp ax,bx>,E\n.ENDIF\n", ["prog"]);
//   // r.output: what prog.ASM holds; r.stdout, r.stderr, r.status
import createVorkaEngine from "./vorka-engine.mjs";

// Set when the module is built: true for the node build, whose engine holds
// its .wasm (vorka-engine-node.mjs), false for browsers, which fetch it.
declare const VORKA_WASM_INSIDE: boolean;

/** What a run of the program gives: the bytes it writes to NAME.ASM (or
 *  the -o file) of the first name, to standard output and to the error
 *  stream, and its exit status. */
export interface RunResult {
  output: Uint8Array;
  stdout: Uint8Array;
  stderr: Uint8Array;
  status: number;
}

/** A problem or warning, at a source line (from 1) and its byte columns
 *  [begin, end) as vorka reads the line (carriage returns dropped);
 *  begin == end: the whole line. */
export interface Diagnostic {
  severity: "error" | "warning";
  line: number;
  begin: number;
  end: number;
  message: string;
  /** The structure involved (an .IF still open), or 0. */
  relatedLine: number;
  relatedMessage: string;
  /** A rewrite of bytes [begin, end) of the line that mends it. */
  fix?: { begin: number; end: number; text: Uint8Array };
}

/** The expansion held in memory, with its line map. */
export interface MapResult {
  /** What NAME.ASM holds: the same bytes as expand's output. */
  output: Uint8Array;
  /** Source line n (from 1) made output bytes [lineStarts[n-1], lineStarts[n]);
   *  one entry more than the source has lines, the last output.length. */
  lineStarts: Uint32Array;
  diagnostics: Diagnostic[];
  /** The problem reports and warnings, and standard output's report on
   *  structures left open, as a run says them (no progress count). */
  errors: Uint8Array;
  report: Uint8Array;
  status: number;
}

export type Source = Uint8Array | string;

export interface LoadOptions {
  /** The engine's .wasm: its bytes, a compiled module, or where to fetch it
   *  (by default vorka-engine.wasm beside this module; under node the
   *  engine holds its own). */
  wasm?: BufferSource | WebAssembly.Module | URL | string;
}

interface Engine {
  HEAPU8: Uint8Array;
  HEAPU32: Uint32Array;
  FS: EngineFiles;
  _malloc(size: number): number;
  _free(pointer: number): void;
  _vorka_run(args: number, count: number, source: number, size: number): number;
  _vorka_map(args: number, count: number, source: number, size: number): number;
  _vorka_release_map(view: number): void;
}

interface EngineFiles {
  readFile(path: string): Uint8Array;
  readdir(path: string): string[];
  stat(path: string): { mode: number };
  isDir(mode: number): boolean;
  unlink(path: string): void;
  rmdir(path: string): void;
  analyzePath(path: string): { exists: boolean };
}

// null: the engine's own .wasm.
let compiled: Promise<WebAssembly.Module | null> | null = null;
let current: Promise<Engine> | null = null;

async function compile(wasm: LoadOptions["wasm"]): Promise<WebAssembly.Module | null> {
  if (wasm === undefined && VORKA_WASM_INSIDE) return null;
  if (wasm instanceof WebAssembly.Module) return wasm;
  let url: URL | string;
  if (wasm === undefined) url = new URL("vorka-engine.wasm", import.meta.url);
  else if (wasm instanceof URL || typeof wasm === "string") url = wasm;
  else return WebAssembly.compile(wasm);
  const response = await fetch(url);
  if (!response.ok) throw new Error(`vorka: cannot load ${String(url)}: ${response.status}`);
  // A host that serves .wasm under another type still works, a little slower.
  if (typeof WebAssembly.compileStreaming === "function" &&
      response.headers.get("Content-Type") === "application/wasm")
    return WebAssembly.compileStreaming(response);
  return WebAssembly.compile(await response.arrayBuffer());
}

function instantiate(module: WebAssembly.Module | null): Promise<Engine> {
  if (!module) return createVorkaEngine({}) as Promise<Engine>;
  return createVorkaEngine({
    instantiateWasm(imports: WebAssembly.Imports,
                    receive: (instance: WebAssembly.Instance, module: WebAssembly.Module) => void) {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
      return {};
    },
  }) as Promise<Engine>;
}

/** Loads the engine; expand and map call it on first use. Safe to call again. */
export function load(options: LoadOptions = {}): Promise<void> {
  if (!compiled) {
    compiled = compile(options.wasm);
    compiled.catch(() => { compiled = null; });
  }
  return engine().then(() => undefined);
}

function engine(): Promise<Engine> {
  if (!compiled) load();
  if (!current) {
    current = compiled!.then(instantiate);
    current.catch(() => { current = null; });
  }
  return current;
}

const encoder = new TextEncoder();
const decoder = new TextDecoder();

function bytesOf(source: Source): Uint8Array {
  if (typeof source === "string") return encoder.encode(source);
  if (source instanceof Uint8Array) return source;
  throw new TypeError("vorka: the source is a Uint8Array or a string");
}

// The arguments, each ended by a NUL, as the entries read them.
function argumentBlock(args: readonly string[]): Uint8Array {
  if (!Array.isArray(args)) throw new TypeError("vorka: args is an array of strings");
  const parts: Uint8Array[] = [];
  for (const a of args) {
    if (typeof a !== "string") throw new TypeError("vorka: every argument is a string");
    if (a.includes("\0")) throw new TypeError("vorka: an argument cannot hold a NUL");
    parts.push(encoder.encode(a + "\0"));
  }
  const block = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    block.set(p, at);
    at += p.length;
  }
  return block;
}

function copyIn(e: Engine, bytes: Uint8Array): number {
  const p = e._malloc(Math.max(1, bytes.length));
  if (!p) throw new Error("vorka: out of memory");
  e.HEAPU8.set(bytes, p);
  return p;
}

function readIfThere(files: EngineFiles, path: string): Uint8Array {
  return files.analyzePath(path).exists ? files.readFile(path).slice() : new Uint8Array(0);
}

function removeTree(files: EngineFiles, path: string): void {
  if (!files.analyzePath(path).exists) return;
  if (!files.isDir(files.stat(path).mode)) {
    files.unlink(path);
    return;
  }
  for (const name of files.readdir(path))
    if (name !== "." && name !== "..") removeTree(files, `${path}/${name}`);
  files.rmdir(path);
}

interface ExitStatus {
  name: "ExitStatus";
  status: number;
}
function isExit(x: unknown): x is ExitStatus {
  return typeof x === "object" && x !== null && (x as ExitStatus).name === "ExitStatus";
}

// Calls run on the current engine; an engine that threw (the program ended
// itself, as on running out of memory) is left for a fresh one.
async function withEngine<T>(run: (e: Engine) => T): Promise<T> {
  const e = await engine();
  try {
    return run(e);
  } catch (x) {
    current = null;
    throw x;
  }
}

/** Runs `vorka ...args` on source, as NAME.A of every name on the command
 *  line and as standard input. */
export async function expand(source: Source, args: readonly string[]): Promise<RunResult> {
  const bytes = bytesOf(source);
  const block = argumentBlock(args);
  return withEngine((e) => {
    const s = copyIn(e, bytes);
    const a = copyIn(e, block);
    let status: number;
    let ended = false;
    try {
      status = e._vorka_run(a, args.length, s, bytes.length);
    } catch (x) {
      if (!isExit(x)) throw x;
      status = x.status;
      ended = true;
    }
    const result: RunResult = {
      output: readIfThere(e.FS, "/io/output"),
      stdout: readIfThere(e.FS, "/io/stdout"),
      stderr: readIfThere(e.FS, "/io/stderr"),
      status,
    };
    if (ended) {
      current = null;
      return result;
    }
    for (const f of ["/io/output", "/io/stdout", "/io/stderr", "/io/stdin"]) removeTree(e.FS, f);
    removeTree(e.FS, "/run");
    e._free(s);
    e._free(a);
    return result;
  });
}

/** The expansion of source with the options of `vorka ...args`, named as
 *  the first name's source, with its line map and diagnostics. */
export async function map(source: Source, args: readonly string[]): Promise<MapResult> {
  const bytes = bytesOf(source);
  const block = argumentBlock(args);
  return withEngine((e) => mapOn(e, bytes, block, args.length));
}

function mapOn(e: Engine, bytes: Uint8Array, block: Uint8Array, count: number): MapResult {
  const s = copyIn(e, bytes);
  const a = copyIn(e, block);
  const view = e._vorka_map(a, count, s, bytes.length);
  const w = (i: number) => e.HEAPU32[(view >>> 2) + i];
  const heap = e.HEAPU8;
  const slice = (p: number, n: number) => heap.slice(p, p + n);
  const strings = slice(w(6), w(7));
  const text = (off: number, n: number) => decoder.decode(strings.subarray(off, off + n));
  const records = e.HEAPU32.slice(w(4) >>> 2, (w(4) >>> 2) + w(5) * 14);
  const diagnostics: Diagnostic[] = [];
  for (let i = 0; i < w(5); ++i) {
    const r = records.subarray(i * 14, i * 14 + 14);
    const d: Diagnostic = {
      severity: r[0] === 0 ? "error" : "warning",
      line: r[1],
      begin: r[2],
      end: r[3],
      relatedLine: r[4],
      message: text(r[5], r[6]),
      relatedMessage: text(r[7], r[8]),
    };
    if (r[11]) d.fix = { begin: r[12], end: r[13], text: strings.slice(r[9], r[9] + r[10]) };
    diagnostics.push(d);
  }
  const result: MapResult = {
    output: slice(w(0), w(1)),
    lineStarts: e.HEAPU32.slice(w(2) >>> 2, (w(2) >>> 2) + w(3)),
    diagnostics,
    errors: slice(w(9), w(10)),
    report: slice(w(11), w(12)),
    status: w(8) | 0,
  };
  e._vorka_release_map(view);
  e._free(s);
  e._free(a);
  return result;
}

/** The source line (from 1) that made the output byte at offset; 0 past the
 *  output. */
export function sourceLineAt(m: MapResult, offset: number): number {
  if (offset >= m.output.length) return 0;
  let lo = 0;
  let hi = m.lineStarts.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (m.lineStarts[mid] <= offset) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}
