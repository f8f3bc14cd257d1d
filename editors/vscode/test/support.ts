// What the extension's tests share: the vorka under test, bounded child
// processes, the fixtures, and the editor's way of matching problem lines.

import { spawnSync } from "child_process";
import * as fs from "fs";
import * as os from "os";
import * as path from "path";

/** editors/vscode, wherever the compiled tests run from. */
export const extensionDir = path.resolve(__dirname, "..", "..");
export const repoFixtures = path.resolve(extensionDir, "..", "..", "tests", "fixtures");
export const ownFixtures = path.join(extensionDir, "test", "fixtures");

/** A tool the tests need; with CI set a missing one fails the test, elsewhere it is skipped. */
export function required(what: string, present: boolean, t: { skip(m: string): void }): boolean {
  if (present) return true;
  if (process.env.CI) throw new Error(`${what} is missing (CI is set, so this fails)`);
  t.skip(`${what} is missing`);
  return false;
}

/** The vorka binary of the build, passed in by CTest. */
export function vorka(): string {
  const v = process.env.VORKA;
  if (!v) throw new Error("set VORKA to the vorka binary (CTest does)");
  if (!fs.existsSync(v)) throw new Error(`VORKA=${v} does not exist`);
  return v;
}

export interface Ran {
  status: number | null;
  stdout: string;
  stderr: string;
}

/** The address-space limit of a child, in MiB; 0 (for a sanitizer build) sets none. */
const addressLimitMb = Number(process.env.VORKA_ADDRESS_LIMIT_MB ?? "512");
const fileLimitBytes = 64 * 1024 * 1024;

/**
 * Runs a program under a time limit, an output limit, and (through prlimit)
 * limits on address space and on the size of any file it writes.
 */
export function run(command: string, args: string[], cwd: string, input?: string): Ran {
  const limits = [`--fsize=${fileLimitBytes}`, "--cpu=60"];
  if (addressLimitMb > 0) limits.push(`--as=${addressLimitMb * 1024 * 1024}`);
  const r = spawnSync("prlimit", [...limits, "--", command, ...args], {
    cwd,
    input: input ?? "",
    timeout: 60_000,
    maxBuffer: 16 * 1024 * 1024,
    encoding: "latin1",
  });
  if (r.error) throw r.error;
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

/** Whether a program is on PATH. */
export function onPath(name: string): boolean {
  return (process.env.PATH ?? "")
    .split(path.delimiter)
    .some((d) => d !== "" && fs.existsSync(path.join(d, name)));
}

/** A fresh scratch directory. */
export function scratch(): string {
  return fs.mkdtempSync(path.join(os.tmpdir(), "vorka-vscode-"));
}

// --- Problem matchers, applied as the editor applies them ------------------

export interface MatcherPattern {
  regexp: string;
  file?: number;
  line?: number;
  severity?: number;
  message?: number;
}

export interface Matcher {
  name: string;
  severity?: string;
  pattern: MatcherPattern | MatcherPattern[];
}

export interface Problem {
  matcher: string;
  file: string;
  line: number;
  severity: string;
  message: string;
}

/** The problem matchers that package.json contributes, by name. */
export function contributedMatchers(): Map<string, Matcher> {
  const manifest = JSON.parse(fs.readFileSync(path.join(extensionDir, "package.json"), "utf8"));
  const found = new Map<string, Matcher>();
  for (const m of manifest.contributes.problemMatchers as Matcher[]) found.set(m.name, m);
  return found;
}

/**
 * The problems a task's matchers find in its output. As in the editor, a
 * matcher of N patterns is tried on the last N lines each time a line
 * arrives, the longest matchers first; the lines of a match are used up.
 */
export function problems(matchers: Matcher[], text: string): Problem[] {
  const lines = text.split(/\r\n|\r|\n/);
  const patternsOf = (m: Matcher) => (Array.isArray(m.pattern) ? m.pattern : [m.pattern]);
  const longest = Math.max(...matchers.map((m) => patternsOf(m).length));
  const found: Problem[] = [];
  let window: string[] = [];
  for (const line of lines) {
    window.push(line);
    if (window.length > longest) window.shift();
    let matched = false;
    for (let start = 0; start < window.length && !matched; start++) {
      for (const m of matchers) {
        const patterns = patternsOf(m);
        if (patterns.length !== window.length - start) continue;
        const data: Record<string, string> = {};
        const all = patterns.every((p, i) => {
          const g = new RegExp(p.regexp).exec(window[start + i]);
          if (!g) return false;
          for (const key of ["file", "line", "severity", "message"] as const) {
            const index = p[key];
            if (index !== undefined) data[key] = g[index];
          }
          return true;
        });
        if (all) {
          found.push({
            matcher: m.name,
            file: data.file,
            line: Number(data.line),
            severity: data.severity ?? m.severity ?? "error",
            message: data.message,
          });
          matched = true;
          break;
        }
      }
    }
    if (matched) window = [];
  }
  return found;
}
