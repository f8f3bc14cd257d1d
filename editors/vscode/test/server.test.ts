// The language server as the extension starts it: vorka with the client's
// arguments and initializationOptions, then vorka.warnings changed as the
// language client sends it (workspace/didChangeConfiguration), through the
// JSON-RPC library the client itself uses.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import * as fs from "node:fs";
import * as path from "node:path";
import { test } from "node:test";
import * as rpc from "vscode-jsonrpc/node";
import { configurationSection, initializationOptions, serverArguments, Settings } from "../src/commandLine";
import { extensionDir, run, vorka } from "./support";

interface Diagnostic {
  range: { start: { line: number } };
  severity: number;
  message: string;
}

/**
 * Whether this build has the server: its vorka offers --lsp and was built
 * with it, or the tree holds lsp/ and the build says nothing against it.
 */
function hasServer(): boolean {
  const help = run(vorka(), ["--help"], ".").stdout;
  const offered = help.includes("--lsp") || fs.existsSync(path.join(extensionDir, "..", "..", "lsp"));
  const without = run(vorka(), ["--lsp"], ".").stderr.includes("built without the language server");
  return offered && !without;
}

// A warning on line 0 (the blank after the comma), an error on line 2.
const text = "  .IF <cmp ax,bx>, E\n  .ENDIF\n  .ENDIF\n";
const uri = "file:///work/prog.A";
const addressLimitMb = Number(process.env.VORKA_ADDRESS_LIMIT_MB ?? "512");

/** The lines of the errors and of the warnings. */
function marks(diagnostics: Diagnostic[]): { errors: number[]; warnings: number[] } {
  const lines = (severity: number) =>
    diagnostics.filter((d) => d.severity === severity).map((d) => d.range.start.line);
  return { errors: lines(1), warnings: lines(2) };
}

// vorka.warnings at the start, then after a change.
const cases: [boolean, boolean][] = [
  [true, false],
  [false, true],
];

for (const [first, then] of cases) {
  test(`the server with vorka.warnings ${first}, then ${then}`, { timeout: 20_000 }, async (t) => {
    if (!hasServer()) {
      t.skip("this vorka has no language server");
      return;
    }
    const limits = ["--fsize=67108864", "--cpu=30"];
    if (addressLimitMb > 0) limits.push(`--as=${addressLimitMb * 1024 * 1024}`);
    const child = spawn("prlimit", [...limits, "--", vorka(), ...serverArguments], {
      stdio: ["pipe", "pipe", "inherit"],
    });
    let ended = false;
    let waiting: (() => void) | undefined;
    const exited = new Promise<number | null>((resolve) =>
      child.on("exit", (code) => {
        ended = true;
        waiting?.();
        resolve(code);
      }),
    );
    const stop = setTimeout(() => child.kill("SIGKILL"), 10_000);
    const connection = rpc.createMessageConnection(
      new rpc.StreamMessageReader(child.stdout),
      new rpc.StreamMessageWriter(child.stdin),
    );
    const published: Diagnostic[][] = [];
    connection.onNotification("textDocument/publishDiagnostics", (p: { uri: string; diagnostics: Diagnostic[] }) => {
      assert.equal(p.uri, uri);
      published.push(p.diagnostics);
      waiting?.();
    });
    connection.listen();
    const next = async (): Promise<Diagnostic[]> => {
      while (published.length === 0) {
        if (ended) throw new Error("the server ended (or was stopped after 10 s) before publishing diagnostics");
        await new Promise<void>((resolve) => (waiting = resolve));
      }
      return published.shift()!;
    };
    try {
      const settings = (warnings: boolean): Settings => ({ vorka: vorka(), warnings, arguments: [], fasm: "fasm" });
      await connection.sendRequest("initialize", {
        processId: process.pid,
        rootUri: null,
        capabilities: {},
        initializationOptions: initializationOptions(settings(first)),
      });
      await connection.sendNotification("initialized", {});
      await connection.sendNotification("textDocument/didOpen", {
        textDocument: { uri, languageId: "vorka", version: 1, text },
      });
      const want = (warnings: boolean) => ({ errors: [2], warnings: warnings ? [0] : [] });
      assert.deepEqual(marks(await next()), want(first), "on open");
      // As the client sends it: the whole section, under its name.
      await connection.sendNotification("workspace/didChangeConfiguration", {
        settings: { [configurationSection]: { path: vorka(), warnings: then, arguments: [] } },
      });
      assert.deepEqual(marks(await next()), want(then), "after the change");
      await connection.sendRequest("shutdown");
      await connection.sendNotification("exit");
      assert.equal(await exited, 0, "shutdown then exit ends the server with 0");
    } finally {
      clearTimeout(stop);
      connection.dispose();
      child.kill("SIGKILL");
    }
  });
}
