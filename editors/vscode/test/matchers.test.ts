// The problem matchers of package.json on real output: vorka's
// --messages=gnu, fasm's messages, and the tasks' own command lines run in a
// shell.

import assert from "node:assert/strict";
import * as fs from "node:fs";
import * as path from "node:path";
import { test } from "node:test";
import {
  expandCommandLine,
  expandMatchers,
  fasmCommandLine,
  fasmMatchers,
  Settings,
} from "../src/commandLine";
import {
  contributedMatchers,
  Matcher,
  onPath,
  ownFixtures,
  problems,
  repoFixtures,
  required,
  run,
  scratch,
  vorka,
} from "./support";

/** The matchers a task names ("$vorka-fasm"), as package.json defines them. */
function matchersOf(names: string[]): Matcher[] {
  const all = contributedMatchers();
  return names.map((n) => {
    const m = all.get(n.replace(/^\$/, ""));
    assert.ok(m, `package.json defines ${n}`);
    return m;
  });
}

const gnu = matchersOf(expandMatchers);

/** The problems of the plain call's messages (CR LF CR, the line, ": ", the text). */
function plainProblems(stderr: string): { line: number; message: string }[] {
  return [...stderr.matchAll(/\r\n\r(\d+): ([^\r\n]*)/g)].map((m) => ({
    line: Number(m[1]),
    message: m[2],
  }));
}

/** Copies a fixture to dir/relative and returns dir. */
function place(dir: string, fixture: string, relative: string): void {
  const to = path.join(dir, relative);
  fs.mkdirSync(path.dirname(to), { recursive: true });
  fs.copyFileSync(fixture, to);
}

test("--messages=gnu: every problem at its file and line, whatever the name", () => {
  const dir = scratch();
  const fixture = path.join(repoFixtures, "if_rejected.A");
  const expected = plainProblems(fs.readFileSync(path.join(repoFixtures, "if_rejected.stderr"), "latin1"));
  assert.ok(expected.length >= 2, "the fixture's messages are there");
  // where the file is placed, the name given to vorka, the name its messages carry
  const names: [string, string, string][] = [
    ["if_rejected.A", "if_rejected.A", "if_rejected.A"],
    ["sub/if_rejected.A", "sub/if_rejected", "sub/if_rejected.A"],
    ["my dir/v1:2.A", "my dir/v1:2.A", "my dir/v1:2.A"],
    ["abs.A", path.join(dir, "abs.A"), path.join(dir, "abs.A")],
  ];
  for (const [placed, given, named] of names) {
    place(dir, fixture, placed);
    const r = run(vorka(), ["--messages=gnu", given], dir);
    assert.equal(r.status, expected.length, `${given}: the status counts the problems`);
    const found = problems(gnu, r.stderr);
    assert.deepEqual(
      found.map(({ matcher, file, line, severity }) => ({ matcher, file, line, severity })),
      expected.map((e) => ({ matcher: "vorka", file: named, line: e.line, severity: "error" })),
      given,
    );
    // The text is the plain call's, which the GNU form may follow with the
    // structure involved (": the .WHILE at line 3 is still open").
    found.forEach((p, i) => {
      const plain = expected[i].message;
      assert.ok(p.message === plain || p.message.startsWith(plain + ": "), `${p.message} / ${plain}`);
    });
  }
  fs.rmSync(dir, { recursive: true, force: true });
});

test("--messages=gnu: structures left open, and -W warnings", () => {
  const dir = scratch();
  // fixture, options, [line, severity] of each problem in order
  const cases: [string, string[], [number, string][]][] = [
    [path.join(repoFixtures, "left_open.A"), [], [[2, "error"], [1, "error"]]],
    [path.join(ownFixtures, "warnings.A"), ["-W"], [[1, "warning"], [3, "warning"], [4, "warning"]]],
    [path.join(ownFixtures, "warnings.A"), [], []],
  ];
  for (const [fixture, opts, want] of cases) {
    const name = path.basename(fixture);
    place(dir, fixture, name);
    const r = run(vorka(), [...opts, "--messages=gnu", name], dir);
    const found = problems(gnu, r.stderr);
    assert.deepEqual(
      found.map((p) => [p.line, p.severity]),
      want,
      `${name} ${opts.join(" ")}: ${r.stderr}`,
    );
    for (const p of found) {
      assert.equal(p.file, name);
      assert.ok(p.message.length > 0 && !p.message.startsWith(name), `a message of its own: ${p.message}`);
    }
    // Nothing vorka says is left unmatched.
    assert.equal(found.length, r.stderr.split("\n").filter((l) => l !== "").length, r.stderr);
  }
  fs.rmSync(dir, { recursive: true, force: true });
});

test("--messages=gnu: what is not a problem at a line matches nothing", () => {
  const dir = scratch();
  const runs: string[][] = [["--messages=gnu", "missing"], ["--messages=gnu", "--no-such-option", "x"]];
  for (const args of runs) {
    const r = run(vorka(), args, dir);
    assert.notEqual(r.status, 0, args.join(" "));
    assert.ok(r.stderr.length > 0, "vorka says why");
    assert.deepEqual(problems(gnu, r.stderr + "\n" + r.stdout), [], r.stderr);
  }
  fs.rmSync(dir, { recursive: true, force: true });
});

// fasm's messages: the location line FILE [N]:, the source line, for a
// macro the line in it, "processed:" when the assembler got that far, and
// error: TEXT. The mark goes on the line at the top of the file.
const fasmPrograms: [string, string, number, string][] = [
  ["a plain line", "org 100h\n mov ax,bx\n mov ax,\n", 3, "invalid operand."],
  ["an undefined symbol", "org 100h\n jmp nowhere\n", 2, "undefined symbol 'nowhere'."],
  ["the preprocessor", "org 100h\ninclude 'nope.inc'\n", 2, "file not found."],
  ["a macro", "macro m {\n mov ax,\n}\norg 100h\n m\n", 5, "invalid operand."],
  ["the preprocessor in a macro", "macro m {\n include 'nope.inc'\n}\n m\n", 4, "file not found."],
  ["a macro in a macro", "macro a {\n b\n}\nmacro b {\n mov ax,\n}\n a\n", 7, "invalid operand."],
  ["a match block in a macro", "macro m x {\n match =a, x \\{ mov ax, \\}\n}\n m a\n", 4, "invalid operand."],
];

test("fasm's messages", (t) => {
  if (!required("fasm", onPath("fasm"), t)) return;
  const matchers = matchersOf(fasmMatchers);
  const dir = scratch();
  for (const [what, program, line, message] of fasmPrograms) {
    fs.writeFileSync(path.join(dir, "t.ASM"), program);
    const r = run("fasm", ["t.ASM"], dir);
    assert.notEqual(r.status, 0, what);
    const found = problems(matchers, r.stdout + r.stderr);
    assert.equal(found.length, 1, `${what}: one problem in\n${r.stdout}${r.stderr}`);
    assert.deepEqual(
      { file: found[0].file, line: found[0].line, message: found[0].message },
      { file: "t.ASM", line, message },
      what,
    );
  }
  fs.writeFileSync(path.join(dir, "t.ASM"), "org 100h\n mov ax,bx\n");
  const good = run("fasm", ["t.ASM"], dir);
  assert.equal(good.status, 0);
  assert.deepEqual(problems(matchers, good.stdout + good.stderr), []);
  fs.rmSync(dir, { recursive: true, force: true });
});

const settings = (): Settings => ({ vorka: vorka(), warnings: true, arguments: [], fasm: "fasm" });

test("the expansion task's command line, in a folder with a blank in its name", () => {
  const dir = path.join(scratch(), "my sources");
  place(dir, path.join(repoFixtures, "if_rejected.A"), "if_rejected.A");
  const file = path.join(dir, "if_rejected.A");
  const r = run("sh", ["-c", expandCommandLine(settings(), file) + " 2>&1"], dir);
  assert.equal(r.status, 2);
  const found = problems(gnu, r.stdout);
  assert.deepEqual(
    found.filter((p) => p.severity === "error").map((p) => [p.file, p.line]),
    [
      [file, 1],
      [file, 4],
    ],
  );
  // -W is on: the warnings are those of vorka run without a shell.
  const direct = run(vorka(), ["-W", "--messages=gnu", file], dir);
  assert.deepEqual(found, problems(gnu, direct.stderr));
  assert.ok(found.some((p) => p.severity === "warning"), r.stdout);
  assert.ok(fs.existsSync(path.join(dir, "if_rejected.ASM")), "the .ASM is written beside the source");
});

/** Whether the vorka under test translates assembler messages back to the .A. */
function mapsMessages(): boolean {
  return run(vorka(), ["--help"], ".").stdout.includes("--map-messages");
}

test("the fasm task's command line: an error inside an expansion", (t) => {
  if (!required("fasm", onPath("fasm"), t)) return;
  const dir = path.join(scratch(), "my sources");
  fs.mkdirSync(dir, { recursive: true });
  const source = "org 100h\n    mov ax,1\n    .IF <cmp ax,>,E\n    nop\n    .ENDIF\n    ret\n";
  fs.writeFileSync(path.join(dir, "prog.A"), source);
  const name = path.join(dir, "prog");
  let line = fasmCommandLine(settings(), name);
  let want: [string, number] = [name + ".A", 3];
  if (!mapsMessages()) {
    // This vorka cannot map fasm's messages: the marks stay in the .ASM.
    t.diagnostic("this vorka has no --map-messages: checking the marks in the .ASM");
    line = line.slice(0, line.lastIndexOf(" | "));
    run(vorka(), [name + ".A"], dir);
    const asm = fs.readFileSync(name + ".ASM", "latin1").split("\n");
    want = [name + ".ASM", asm.findIndex((l) => /^\s*cmp ax,\r?$/.test(l)) + 1];
    fs.rmSync(name + ".ASM");
  }
  const r = run("sh", ["-c", line], dir);
  const found = problems(matchersOf(fasmMatchers), r.stdout + r.stderr);
  assert.deepEqual(
    found.map((p) => [p.file, p.line, p.message]),
    [[...want, "invalid operand."]],
    r.stdout + r.stderr,
  );
});
