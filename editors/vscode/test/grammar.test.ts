// The TextMate grammar, tokenised as the editor does (vscode-textmate with
// vscode-oniguruma): a table of scopes on the fixtures, and every fixture line
// marked as a directive exactly when vorka itself expands it.

import assert from "node:assert/strict";
import * as fs from "node:fs";
import * as path from "node:path";
import { before, test } from "node:test";
import * as oniguruma from "vscode-oniguruma";
import * as textmate from "vscode-textmate";
import { extensionDir, ownFixtures, repoFixtures, run, scratch, vorka } from "./support";

interface Token {
  text: string;
  scopes: string[];
}

let grammar: textmate.IGrammar;

before(async () => {
  const wasm = fs.readFileSync(require.resolve("vscode-oniguruma/release/onig.wasm"));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const grammarFile = path.join(extensionDir, "syntaxes", "vorka.tmLanguage.json");
  const registry = new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (sources: string[]) => new oniguruma.OnigScanner(sources),
      createOnigString: (text: string) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async (scopeName: string) =>
      scopeName === "source.vorka"
        ? textmate.parseRawGrammar(fs.readFileSync(grammarFile, "utf8"), grammarFile)
        : null,
  });
  const loaded = await registry.loadGrammar("source.vorka");
  if (!loaded) throw new Error("the grammar did not load");
  grammar = loaded;
});

/** A fixture's lines, one character a byte, as the editor would show a Latin-1 file. */
function linesOf(file: string): string[] {
  const text = fs.readFileSync(file).toString("latin1");
  const lines = text.split("\n");
  if (lines[lines.length - 1] === "") lines.pop();
  return lines;
}

/** Every line of a file as tokens, the grammar's state carried from line to line. */
function tokenise(lines: string[]): Token[][] {
  let state = textmate.INITIAL;
  return lines.map((line) => {
    const r = grammar.tokenizeLine(line, state);
    state = r.ruleStack;
    return r.tokens.map((t) => ({
      text: line.slice(t.startIndex, Math.min(t.endIndex, line.length)),
      scopes: t.scopes,
    }));
  });
}

function fixturePath(name: string): string {
  return name === "grammar.A" ? path.join(ownFixtures, name) : path.join(repoFixtures, name);
}

// fixture, line (from 1), text on that line, the scope its characters carry
// (innermost), or "" for none beyond source.vorka.
const cases: [string, number, string, string][] = [
  ["grammar.A", 1, "; The grammar", "comment.line.semicolon.vorka"],
  ["grammar.A", 2, "start", "entity.name.label.vorka"],
  ["grammar.A", 2, ":", "punctuation.separator.label.vorka"],
  ["grammar.A", 2, "mov", "keyword.other.instruction.vorka"],
  ["grammar.A", 2, "ax", "variable.language.register.vorka"],
  ["grammar.A", 2, "0FFh", "constant.numeric.hex.vorka"],
  ["grammar.A", 2, "; hex", "comment.line.semicolon.vorka"],
  ["grammar.A", 3, ".IF", "keyword.control.directive.if.vorka"],
  ["grammar.A", 3, "<", "punctuation.definition.instruction.begin.vorka"],
  ["grammar.A", 3, "cmp", "keyword.other.instruction.vorka"],
  ["grammar.A", 3, "al", "variable.language.register.vorka"],
  ["grammar.A", 3, "'>'", "string.quoted.single.vorka"],
  ["grammar.A", 3, ">,", "punctuation.definition.instruction.end.vorka"],
  ["grammar.A", 3, ",NE", "punctuation.separator.condition.vorka"],
  ["grammar.A", 3, "NE", "constant.language.condition.vorka"],
  ["grammar.A", 3, "; a quoted", "comment.line.semicolon.vorka"],
  ["grammar.A", 4, ".ELSEIF", "keyword.control.directive.if.vorka"],
  ["grammar.A", 4, "ax", "variable.language.register.vorka"],
  ["grammar.A", 4, "Z", "constant.language.condition.vorka"],
  ["grammar.A", 5, ".ELSE", "keyword.control.directive.if.vorka"],
  ["grammar.A", 5, "; nothing", "comment.line.semicolon.vorka"],
  ["grammar.A", 6, "loop1", "entity.name.label.vorka"],
  ["grammar.A", 6, "::", "punctuation.separator.label.vorka"],
  ["grammar.A", 6, ".WHILE", "keyword.control.directive.loop.vorka"],
  ["grammar.A", 6, "dec", "keyword.other.instruction.vorka"],
  ["grammar.A", 6, "NZ", "constant.language.condition.vorka"],
  ["grammar.A", 7, ".BREAK", "keyword.control.directive.loop.vorka"],
  ["grammar.A", 7, "80h", "constant.numeric.hex.vorka"],
  ["grammar.A", 7, " x", "comment.ignored.vorka"],
  ["grammar.A", 7, "S", "constant.language.condition.vorka"],
  ["grammar.A", 8, ".CNTNU", "keyword.control.directive.loop.vorka"],
  ["grammar.A", 8, "si", "variable.language.register.vorka"],
  ["grammar.A", 8, "di", "constant.language.condition.vorka"],
  ["grammar.A", 9, "x", "entity.name.label.vorka"],
  ["grammar.A", 9, ".REPEAT", "keyword.control.directive.loop.vorka"],
  ["grammar.A", 10, ".UNTIL", "keyword.control.directive.loop.vorka"],
  ["grammar.A", 10, "bx", "variable.language.register.vorka"],
  ["grammar.A", 11, ".SWITCH", "keyword.control.directive.switch.vorka"],
  ["grammar.A", 11, "al", "variable.language.register.vorka"],
  ["grammar.A", 11, "; x", "comment.line.semicolon.vorka"],
  ["grammar.A", 11, ">", "punctuation.definition.instruction.end.vorka"],
  ["grammar.A", 12, ".CASE", "keyword.control.directive.switch.vorka"],
  ["grammar.A", 12, '"a"', "string.quoted.double.vorka"],
  ["grammar.A", 13, "13", "constant.numeric.decimal.vorka"],
  ["grammar.A", 14, ".DEFAULT", "keyword.control.directive.switch.vorka"],
  ["grammar.A", 15, "abc", "entity.name.label.vorka"],
  ["grammar.A", 15, ".SWEND", "keyword.control.directive.switch.vorka"],
  ["grammar.A", 16, ".if", "keyword.other.directive.assembler.vorka"],
  ["grammar.A", 16, "<cmp", ""],
  ["grammar.A", 17, ".IFDEF", "keyword.other.directive.assembler.vorka"],
  ["grammar.A", 18, ".ENDW", "keyword.other.directive.assembler.vorka"],
  ["grammar.A", 19, ".model", "keyword.other.directive.assembler.vorka"],
  ["grammar.A", 20, "msg", ""],
  ["grammar.A", 20, "db", ""],
  ["grammar.A", 20, '"text ; not a comment"', "string.quoted.double.vorka"],
  ["grammar.A", 20, "0", "constant.numeric.decimal.vorka"],
  ["grammar.A", 21, "1010b", "constant.numeric.binary.vorka"],
  ["grammar.A", 22, ".ELSE", "keyword.control.directive.if.vorka"],
  ["grammar.A", 22, "; a TAB", "comment.line.semicolon.vorka"],
  ["grammar.A", 23, ".ELSE", "keyword.other.directive.assembler.vorka"],
  ["grammar.A", 25, "; a note", "comment.line.semicolon.vorka"],
  ["grammar.A", 25, "Z", "constant.language.condition.vorka"],
  ["grammar.A", 26, "1st", ""],
  ["grammar.A", 26, ".IF", "keyword.other.directive.assembler.vorka"],
  ["grammar.A", 27, "E", "meta.instruction.bracketed.vorka"],
  ["labels.A", 1, "lbl", "entity.name.label.vorka"],
  ["labels.A", 1, ".IF", "keyword.control.directive.if.vorka"],
  ["labels.A", 3, "name", ""],
  ["labels.A", 7, "x", "entity.name.label.vorka"],
  ["labels.A", 7, ".IF", "keyword.control.directive.if.vorka"],
  ["labels.A", 10, ";comment", "comment.line.semicolon.vorka"],
  ["if_rejected.A", 7, "mov", "keyword.other.instruction.vorka"],
  ["if_rejected.A", 8, "; done", "comment.line.semicolon.vorka"],
  ["repeat_until.A", 3, "or", "keyword.other.instruction.vorka"],
  ["switch_default.A", 2, "'a'", "string.quoted.single.vorka"],
  ["loop_if_switch.A", 1, ".LOOP", "keyword.control.directive.loop.vorka"],
  ["loop_if_switch.A", 15, ".LEND", "keyword.control.directive.loop.vorka"],
  ["loop_if_switch.A", 2, "call", "keyword.other.instruction.vorka"],
  ["while_break_cntnu.A", 4, "test", "keyword.other.instruction.vorka"],
];

/** The innermost scope of each character of `text` at its first place on the line. */
function scopesAt(tokens: Token[], line: string, text: string): string[] {
  const at = line.indexOf(text);
  assert.ok(at >= 0, `"${text}" is on the line "${line}"`);
  const found: string[] = [];
  let offset = 0;
  for (const t of tokens) {
    const end = offset + t.text.length;
    for (let i = Math.max(offset, at); i < Math.min(end, at + text.length); i++) {
      const inner = t.scopes[t.scopes.length - 1];
      found.push(inner === "source.vorka" ? "" : inner);
    }
    offset = end;
  }
  return found;
}

test("the scopes of the table", () => {
  const files = new Map<string, { lines: string[]; tokens: Token[][] }>();
  const rows: string[] = [];
  const wrong: string[] = [];
  for (const [name, lineNo, text, scope] of cases) {
    if (!files.has(name)) {
      const lines = linesOf(fixturePath(name));
      files.set(name, { lines, tokens: tokenise(lines) });
    }
    const f = files.get(name)!;
    const line = f.lines[lineNo - 1];
    // ">," and ",NE": the scope of the first character; otherwise all of them.
    const got = scopesAt(f.tokens[lineNo - 1], line, text);
    const checked = text.length > 1 && /^[>,]|,$/.test(text) ? got.slice(0, 1) : got;
    const ok = checked.every((s) => s === scope);
    rows.push(`${ok ? "ok " : "BAD"} ${name}:${lineNo} ${JSON.stringify(text)} -> ${scope || "(none)"}`);
    if (!ok) wrong.push(`${name}:${lineNo} "${text}" in "${line}": got ${[...new Set(got)].join(", ")}`);
  }
  console.log(rows.join("\n"));
  assert.deepEqual(wrong, []);
});

/**
 * The echo line vorka writes when it expands the line: ";" and the line, or
 * the rest of it once a leading label is split off (a label with colons
 * stands on a line of its own; one without stays in front of the ";").
 */
function echoOf(line: string): string {
  const label = /^([A-Za-z_?$@][A-Za-z0-9_?$@]*)(:*)/.exec(line);
  if (!label) return ";" + line;
  const rest = line.slice(label[0].length);
  return (label[2] ? "" : label[1]) + ";" + rest;
}

/** Whether vorka expands the line: its output then holds the echo line. */
function vorkaExpands(dir: string, line: string): boolean {
  fs.writeFileSync(path.join(dir, "one.A"), Buffer.from(line + "\n", "latin1"));
  const r = run(vorka(), ["-o", "-", "one.A"], dir);
  assert.ok(r.status !== null, "vorka ended");
  return r.stdout.split(/\r?\n/).includes(echoOf(line));
}

test("a line is marked as a directive exactly when vorka expands it", () => {
  const dir = scratch();
  const files = [
    ...fs.readdirSync(repoFixtures).filter((f) => f.endsWith(".A")),
    "grammar.A",
  ];
  assert.ok(files.length > 5, "the fixtures are there");
  const wrong: string[] = [];
  let lines = 0;
  for (const name of files) {
    const text = linesOf(fixturePath(name));
    const tokens = tokenise(text);
    text.forEach((line, i) => {
      lines++;
      const marked = tokens[i].some((t) =>
        t.scopes.some((s) => s.startsWith("keyword.control.directive.")),
      );
      const expanded = vorkaExpands(dir, line);
      if (marked !== expanded) {
        wrong.push(`${name}:${i + 1} "${line}": grammar ${marked}, vorka ${expanded}`);
      }
    });
  }
  fs.rmSync(dir, { recursive: true, force: true });
  console.log(`${lines} lines of ${files.length} fixtures compared with vorka`);
  assert.deepEqual(wrong, []);
});

// The language configuration's folding markers, on the lines that open and
// close a structure and on those that look like it but do not.
test("folding markers", () => {
  const config = JSON.parse(
    fs.readFileSync(path.join(extensionDir, "language-configuration.json"), "utf8"),
  );
  const start = new RegExp(config.folding.markers.start);
  const end = new RegExp(config.folding.markers.end);
  const table: [string, "start" | "end" | "none"][] = [
    ["    .IF <cmp ax,bx>,E", "start"],
    ["lbl: .WHILE dec cx,NZ", "start"],
    ["x .REPEAT", "start"],
    ["\t.LOOP", "start"],
    ["  .SWITCH al", "start"],
    ["  .ELSEIF ax,Z", "none"],
    ["  .IFDEF X", "none"],
    ["  .if ax,Z", "none"],
    ["; .IF ax,Z", "none"],
    ["  .ENDIF", "end"],
    ["  .WEND ; loop", "end"],
    ["  .UNTIL <or ax,ax>,Z", "end"],
    ["  .LEND", "end"],
    ["  .SWEND", "end"],
    ["  .ENDW", "none"],
  ];
  for (const [line, want] of table) {
    const got = start.test(line) ? "start" : end.test(line) ? "end" : "none";
    assert.equal(got, want, line);
  }
});
