// The runs the module and the page are compared on, and the native program's
// bytes for each: every fixture of tests/fixtures, generated programs (the
// benchmark's generator, bench/gen.cc, through VORKA_GEN), each under a set
// of command lines, and command lines that are wrong.
//
// A native run is bounded: 20 s, 512 MiB of address space, 64 MiB per file
// written and 64 MiB of streams.
import { spawnSync } from "node:child_process";
import { closeSync, mkdirSync, openSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const root = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");

export function tool(variable) {
  const path = process.env[variable];
  if (!path || !existsSync(path)) throw new Error(`${variable} names no file (${path ?? "unset"})`);
  return path;
}

const kLimits = 'ulimit -t 20; ulimit -v 524288; ulimit -f 65536; exec "$0" "$@"';

function bounded(program, args, options) {
  const r = spawnSync("/bin/sh", ["-c", kLimits, program, ...args], {
    timeout: 30000,
    maxBuffer: 64 << 20,
    ...options,
  });
  if (r.error) throw r.error;
  if (r.signal) throw new Error(`${program} ${args.join(" ")}: ended by ${r.signal}`);
  return r;
}

// The names of a command line (options end at the first name): each reads
// NAME.A, or NAME itself when it ends in .A, as the module writes them.
function namesOf(args) {
  const names = [];
  let options = true;
  for (let i = 0; i < args.length; ++i) {
    const a = args[i];
    if (options && a === "--") options = false;
    else if (options && a === "-o") ++i;
    else if (options && a.startsWith("-") && a !== "-") continue;
    else {
      names.push(a);  // options end at the first name
      options = false;
    }
  }
  return names;
}

// What `vorka ...args` writes (as Buffers) with `source` as every name's source and as
// standard input: the first name's output file, the two streams, the status.
export function native(vorka, source, args) {
  const dir = mkdtempSync(join(tmpdir(), "vorka-web-"));
  try {
    const names = namesOf(args).filter((n) => n !== "-");
    for (const n of names) {
      const file = n.endsWith(".A") && n.length > 2 ? n : `${n}.A`;
      mkdirSync(dirname(join(dir, file)), { recursive: true });
      writeFileSync(join(dir, file), source);
    }
    // Standard input is the source too, from a file as the module has it.
    writeFileSync(join(dir, ".stdin"), source);
    const input = openSync(join(dir, ".stdin"), "r");
    let r;
    try {
      r = bounded(vorka, args, { cwd: dir, stdio: [input, "pipe", "pipe"] });
    } finally {
      closeSync(input);
    }
    const first = namesOf(args)[0];
    let outputName = null;
    const o = args.indexOf("-o");
    if (o >= 0 && o + 1 < args.length) outputName = args[o + 1];
    else if (first !== undefined && first !== "-")
      outputName = first.endsWith(".A") && first.length > 2 ? first.slice(0, -2) + ".ASM" : `${first}.ASM`;
    let output = Buffer.alloc(0);
    if (outputName && outputName !== "-" && existsSync(join(dir, outputName)))
      output = readFileSync(join(dir, outputName));
    return { output, stdout: r.stdout, stderr: r.stderr, status: r.status };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// A source the generator makes (a Buffer): `vorka_gen kind size file extra...`.
export function generated(gen, kind, size, ...extra) {
  const dir = mkdtempSync(join(tmpdir(), "vorka-gen-"));
  try {
    bounded(gen, [kind, String(size), join(dir, "g.A"), ...extra.map(String)], {});
    return readFileSync(join(dir, "g.A"));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The command lines every source is run under.
export const commandLines = [
  ["prog"],
  ["-W", "prog"],
  ["--nasm-labels", "prog"],
  ["--line-markers", "--messages=gnu", "prog"],
  ["-Werror", "--label-prefix=lab", "--line-markers", "-q", "sub/dir/prog"],
  ["--nasm-labels", "-"],
  ["-o", "out.asm", "-W", "prog"],
];

// Command lines that are wrong, or ask for no expansion, or name a file
// vorka treats specially; on one small source.
export const otherCommandLines = [
  [],
  ["--bogus", "prog"],
  ["-o"],
  ["-o", "x.asm", "a", "b"],
  ["--threads=x", "prog"],
  ["-h"],
  ["--version"],
  ["prog.A"],
  ["--", "-prog"],
  ["a", "b"],
  ["-", "--nasm-labels"],
  ["--messages=gnu", "-Werror", "prog.A"],
];

// Every source: [label, bytes].
export function sources(gen) {
  const list = [];
  const fixtures = join(root, "tests", "fixtures");
  for (const f of readdirSync(fixtures).sort())
    if (f.endsWith(".A")) list.push([`fixture ${f}`, new Uint8Array(readFileSync(join(fixtures, f)))]);
  list.push(["examples/demo.A", new Uint8Array(readFileSync(join(root, "examples", "demo.A")))]);
  for (const f of readdirSync(join(root, "web", "examples")).sort())
    list.push([`web/examples/${f}`, new Uint8Array(readFileSync(join(root, "web", "examples", f)))]);
  // Misnested soups with quotes, CRs, ^Z, NULs and bytes above 127.
  for (let seed = 1; seed <= 24; ++seed) list.push([`mix seed ${seed}`, generated(gen, "mix", 2000 + 150 * seed, seed)]);
  for (let seed = 1; seed <= 4; ++seed) {
    list.push([`dense seed ${seed}`, generated(gen, "dense", 6000, seed)]);
    list.push([`spaces crlf seed ${seed}`, generated(gen, "spaces", 6000, "crlf", seed)]);
    list.push([`real seed ${seed}`, generated(gen, "real", 4000, seed)]);
  }
  list.push(["deep", generated(gen, "deep", 200000)]);
  list.push(["varied", generated(gen, "varied", 300000, 3)]);
  list.push(["empty", new Uint8Array(0)]);
  list.push(["no final line feed", new TextEncoder().encode(".IF <cmp ax,bx>,E\n mov ax,1\n.ENDIF")]);
  return list;
}

// Every run: {label, source, args}; `sources` under each of `commandLines`,
// each fixture with a NAME.args under its own options too, and the first
// fixture under each of `otherCommandLines`.
export function runs(gen) {
  const all = [];
  const list = sources(gen);
  for (const [label, source] of list)
    for (const args of commandLines) all.push({ label, source, args });
  const fixtures = join(root, "tests", "fixtures");
  for (const f of readdirSync(fixtures).sort()) {
    if (!f.endsWith(".args")) continue;
    const name = f.slice(0, -5);
    const options = readFileSync(join(fixtures, f), "utf8").trim().split(/\s+/).filter(Boolean);
    all.push({ label: `fixture ${name}.A`, source: new Uint8Array(readFileSync(join(fixtures, `${name}.A`))),
      args: [...options, name] });
  }
  for (const args of otherCommandLines) all.push({ label: list[0][0], source: list[0][1], args });
  return all;
}

export function sameBytes(a, b) {
  return a.length === b.length && Buffer.from(a).equals(Buffer.from(b));
}

// Where two results differ, said briefly; "" when they are the same.
export function difference(got, want) {
  const parts = [];
  for (const k of ["output", "stdout", "stderr"]) {
    if (sameBytes(got[k], want[k])) continue;
    const g = Buffer.from(got[k]);
    const w = Buffer.from(want[k]);
    let at = 0;
    while (at < g.length && at < w.length && g[at] === w[at]) ++at;
    parts.push(`${k} differs at byte ${at} (${g.length} bytes, native ${w.length}): ` +
      `${JSON.stringify(g.subarray(at, at + 40).toString("latin1"))} vs ` +
      `${JSON.stringify(w.subarray(at, at + 40).toString("latin1"))}`);
  }
  if (got.status !== want.status) parts.push(`status ${got.status}, native ${want.status}`);
  return parts.join("; ");
}
