// The embedding module under node (api/dist/vorka-node.js, the engine with
// its .wasm inside), against the native program (VORKA_NATIVE) on every
// fixture and generated program (VORKA_GEN) under the command lines of
// cases.mjs. Run by web/test/run.sh.
import assert from "node:assert/strict";
import { test } from "node:test";

import * as vorka from "../api/dist/vorka-node.js";
import { commandLines, difference, generated, native, runs, sameBytes, sources, tool } from "./cases.mjs";

const vorkaNative = tool("VORKA_NATIVE");
const gen = tool("VORKA_GEN");

test("every run gives the native program's output, streams and status byte for byte", async () => {
  const all = runs(gen);
  const differences = [];
  for (const r of all) {
    const got = await vorka.expand(r.source, r.args);
    const d = difference(got, native(vorkaNative, r.source, r.args));
    if (d) differences.push(`${r.label}, vorka ${r.args.join(" ")}: ${d}`);
  }
  console.log(`module: ${all.length - differences.length} of ${all.length} runs the same as native vorka`);
  assert.deepEqual(differences, []);
});

test("a source given as a string is its UTF-8 bytes", async () => {
  const text = "; ünïcödé ✓\n.IF <cmp al,'é'>,E\n.ENDIF\n";
  const fromString = await vorka.expand(text, ["prog"]);
  const fromBytes = await vorka.expand(new TextEncoder().encode(text), ["prog"]);
  assert.ok(sameBytes(fromString.output, fromBytes.output));
  assert.equal(fromString.status, 0);
});

test("a source larger than the engine's first memory", async () => {
  const source = generated(gen, "real", 24 << 20, 5);
  const got = await vorka.expand(source, ["--nasm-labels", "big"]);
  assert.equal(difference(got, native(vorkaNative, source, ["--nasm-labels", "big"])), "");
  assert.ok(got.output.length > source.length);
});

test("map gives expand's output, a line map that covers it and the problems as records", async () => {
  const onFile = commandLines.filter((args) => !args.includes("-") && !args.includes("-o"));
  for (const [label, source] of sources(gen)) {
    for (const args of onFile) {
      const m = await vorka.map(source, args);
      const r = await vorka.expand(source, args);
      const where = `${label}, ${args.join(" ")}`;
      assert.ok(sameBytes(m.output, r.output), `${where}: map's output is not expand's`);
      const starts = m.lineStarts;
      assert.ok(starts.length >= 1, where);
      for (let i = 1; i < starts.length; ++i) assert.ok(starts[i - 1] <= starts[i], `${where}: line ${i}`);
      assert.equal(starts[starts.length - 1], m.output.length, where);
      for (const d of m.diagnostics) {
        assert.ok(d.line >= 1 && d.line <= starts.length, `${where}: ${d.line}: ${d.message}`);
        assert.ok(d.begin <= d.end, where);
        assert.ok(d.message.length > 0, where);
      }
      // Without -Werror the status counts the problems, and warnings are
      // there only with -W.
      if (!args.includes("-Werror")) {
        const errors = m.diagnostics.filter((d) => d.severity === "error").length;
        assert.equal(Math.min(errors, 255), r.status, `${where}: problems against status`);
        if (!args.includes("-W")) assert.equal(m.diagnostics.length, errors, where);
      }
    }
  }
});

test("the source line each output byte came from", async () => {
  const m = await vorka.map(".IF <cmp ax,bx>,E\n mov ax,1\n.ENDIF\n", ["prog"]);
  const text = new TextDecoder().decode(m.output);
  assert.equal(vorka.sourceLineAt(m, 0), 1);
  assert.equal(vorka.sourceLineAt(m, text.indexOf(" mov ax,1")), 2);
  assert.equal(vorka.sourceLineAt(m, text.indexOf(";.ENDIF")), 3);
  assert.equal(vorka.sourceLineAt(m, m.output.length), 0);
});

test("arguments that are not a command line are refused", async () => {
  await assert.rejects(vorka.expand(42, ["prog"]), TypeError);
  await assert.rejects(vorka.expand("", "prog"), TypeError);
  await assert.rejects(vorka.expand("", ["prog", 7]), TypeError);
  await assert.rejects(vorka.expand("", ["pr\0og"]), TypeError);
  // The engine is still there for the next run.
  assert.equal((await vorka.expand("", ["prog"])).status, 0);
});
