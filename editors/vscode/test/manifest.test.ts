// package.json against the code and the files it names: commands, settings,
// tasks, the grammar and the language configuration; and the .vsix that
// `vsce package` makes from it.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import * as fs from "node:fs";
import * as path from "node:path";
import { test } from "node:test";
import { expandMatchers, fasmMatchers, taskActions } from "../src/commandLine";
import { extensionDir, scratch } from "./support";

// The manifest as parsed JSON.
type Json = any;

// semver, which the language client itself uses to check the editor's version.
interface SemVer {
  version: string;
}
const semver: {
  minVersion(range: string): SemVer | null;
  satisfies(version: SemVer, range: string): boolean;
  lte(a: string, b: SemVer): boolean;
} = require("semver");

const manifest: Json = JSON.parse(fs.readFileSync(path.join(extensionDir, "package.json"), "utf8"));
const contributes: Json = manifest.contributes;
const extensionSource = fs.readFileSync(path.join(extensionDir, "src", "extension.ts"), "utf8");
const languageIds: string[] = contributes.languages.map((l: Json) => l.id);

function readJson(relative: string): Json {
  const file = path.join(extensionDir, relative);
  assert.ok(fs.existsSync(file), `${relative} exists`);
  return JSON.parse(fs.readFileSync(file, "utf8"));
}

test("commands: those contributed are those the extension registers, and the menus name them", () => {
  const contributed = contributes.commands.map((c: Json) => c.command).sort();
  const registered = [...extensionSource.matchAll(/registerCommand\("([^"]+)"/g)].map((m) => m[1]).sort();
  assert.deepEqual(registered, contributed);
  for (const [menu, items] of Object.entries<Json[]>(contributes.menus)) {
    for (const item of items) {
      assert.ok(contributed.includes(item.command), `${menu}: ${item.command} is contributed`);
      for (const id of (item.when ?? "").matchAll(/editorLangId == (\S+)/g)) {
        assert.ok(languageIds.includes(id[1]), `${menu}: ${item.when} names a contributed language`);
      }
    }
  }
});

test("settings: each one the extension reads is contributed, with the same default", () => {
  const properties: Record<string, Json> = contributes.configuration.properties;
  const section = /getConfiguration\("([^"]+)"/.exec(extensionSource)?.[1];
  assert.equal(section, "vorka");
  // config.get<T>("key", default)
  const reads = [...extensionSource.matchAll(/config\.get<[^>]+>\("([^"]+)", ([^)]+)\)/g)];
  assert.ok(reads.length > 0, "the extension reads its settings");
  for (const [, key, fallback] of reads) {
    const p: Json = properties[`${section}.${key}`];
    assert.ok(p, `${section}.${key} is contributed`);
    assert.deepEqual(JSON.parse(fallback), p.default, `${section}.${key}: the default in the code`);
  }
  for (const [, key] of extensionSource.matchAll(/affectsConfiguration\("([^"]+)"\)/g)) {
    assert.ok(properties[key], `${key} is contributed`);
  }
  // The language client reads ID.trace.server, ID being the client's id.
  assert.match(extensionSource, /new LanguageClient\(languageId,/);
  const clientId = /const languageId = "([^"]+)"/.exec(extensionSource)?.[1];
  assert.ok(clientId && languageIds.includes(clientId));
  assert.ok(properties[`${clientId}.trace.server`], "the trace setting goes with the client's id");
  for (const [key, p] of Object.entries(properties)) {
    const type = Array.isArray(p.default) ? "array" : typeof p.default;
    assert.equal(type, p.type, `${key}: the default is a ${p.type}`);
    if (p.enum) assert.ok(p.enum.includes(p.default), `${key}: the default is one of the values`);
  }
});

test("tasks, activation, the grammar and the language configuration", () => {
  const tasks: Json[] = contributes.taskDefinitions;
  assert.deepEqual(
    tasks.map((t) => t.type),
    languageIds,
    "one task type, named as the language",
  );
  const action = tasks[0].properties.action;
  assert.deepEqual(action.enum, taskActions, "the task's actions are those the extension builds");
  assert.equal(action.enumDescriptions.length, action.enum.length);
  const matcherNames = contributes.problemMatchers.map((m: Json) => "$" + m.name);
  for (const m of [...expandMatchers, ...fasmMatchers]) assert.ok(matcherNames.includes(m), m);

  for (const event of manifest.activationEvents as string[]) {
    const [kind, what] = event.split(":");
    if (kind === "onLanguage") assert.ok(languageIds.includes(what), event);
    else if (kind === "onTaskType") assert.ok(tasks.some((t) => t.type === what), event);
    else assert.fail(`an activation event the test does not know: ${event}`);
  }

  for (const g of contributes.grammars) {
    assert.ok(languageIds.includes(g.language), g.language);
    assert.equal(readJson(g.path).scopeName, g.scopeName, g.path);
  }
  for (const l of contributes.languages) {
    const config = readJson(l.configuration);
    assert.equal(config.comments.lineComment, ";");
    for (const pattern of [
      config.folding.markers.start,
      config.folding.markers.end,
      config.indentationRules.increaseIndentPattern,
      config.indentationRules.decreaseIndentPattern,
      config.wordPattern,
    ]) {
      assert.doesNotThrow(() => new RegExp(pattern), pattern);
    }
  }
  assert.ok(fs.existsSync(path.join(extensionDir, manifest.main)), `${manifest.main} is built`);
});

test("versions: the project's, and an editor that the language client runs in", () => {
  const cmake = fs.readFileSync(path.join(extensionDir, "..", "..", "CMakeLists.txt"), "utf8");
  const project = /project\(vorka VERSION (\S+)/.exec(cmake)?.[1];
  assert.equal(manifest.version, project, "the extension's version is vorka's");
  const lowest = semver.minVersion(manifest.engines.vscode);
  assert.ok(lowest);
  const client = readJson("node_modules/vscode-languageclient/package.json");
  assert.ok(semver.satisfies(lowest, client.engines.vscode), `vscode-languageclient needs ${client.engines.vscode}`);
  const types = readJson("node_modules/@types/vscode/package.json");
  assert.ok(semver.lte(types.version, lowest), `@types/vscode ${types.version} is no newer than ${lowest}`);
});

/** The names of the entries of a zip file, from its central directory. */
function zipEntries(zip: Buffer): string[] {
  // The end-of-central-directory record: the last PK\5\6 (a comment may follow it).
  const end = zip.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  assert.ok(end >= 0, "a zip file");
  const count = zip.readUInt16LE(end + 10);
  let at = zip.readUInt32LE(end + 16);
  const names: string[] = [];
  for (let i = 0; i < count; i++) {
    assert.equal(zip.readUInt32LE(at), 0x02014b50, "a central directory entry");
    const nameLength = zip.readUInt16LE(at + 28);
    const extraLength = zip.readUInt16LE(at + 30);
    const commentLength = zip.readUInt16LE(at + 32);
    names.push(zip.toString("utf8", at + 46, at + 46 + nameLength));
    at += 46 + nameLength + extraLength + commentLength;
  }
  return names;
}

// vsce package as `npm run package` runs it, on the build that the tests run from.
test("the .vsix: the built extension and its run-time dependencies, nothing of the build", () => {
  const dir = scratch();
  const vsix = path.join(dir, "vorka.vsix");
  const vsce = path.join(extensionDir, "node_modules", "@vscode", "vsce", "vsce");
  const r = spawnSync(
    "prlimit",
    [`--fsize=${64 * 1024 * 1024}`, "--", process.execPath, vsce, "package", "--allow-missing-repository", "-o", vsix],
    { cwd: extensionDir, timeout: 120_000, maxBuffer: 16 * 1024 * 1024, encoding: "utf8", input: "" },
  );
  assert.equal(r.status, 0, `vsce package: ${r.error ?? ""}${r.stdout}${r.stderr}`);
  const entries = zipEntries(fs.readFileSync(vsix)).filter((e) => e.startsWith("extension/"));
  const inside = (p: string) => "extension/" + path.posix.normalize(p);
  const wanted = [
    "package.json",
    "readme.md", // vsce's names for README.md and LICENSE
    "LICENSE.txt",
    manifest.main,
    ...contributes.grammars.map((g: Json) => g.path),
    ...contributes.languages.map((l: Json) => l.configuration),
    "node_modules/vscode-languageclient/package.json",
    "node_modules/vscode-languageclient/lib/node/main.js",
  ];
  for (const w of wanted) assert.ok(entries.includes(inside(w)), `${w} is in the .vsix`);
  const unwanted = entries.filter((e) =>
    /^extension\/(src|test|out\/test)\/|\.ts$|\.map$|^extension\/tsconfig\.json$|^extension\/node_modules\/(typescript|vscode-textmate|vscode-oniguruma|@vscode\/vsce|@types)\//.test(
      e,
    ),
  );
  assert.deepEqual(unwanted, [], "no sources, tests or build tools");
  // Licences of the bundled packages go with them.
  for (const dep of Object.keys(manifest.dependencies)) {
    assert.ok(entries.some((e) => e.startsWith(`extension/node_modules/${dep}/`) && /\/licen[cs]e(\.\w+)?$/i.test(e)), dep);
  }
  fs.rmSync(dir, { recursive: true, force: true });
});
