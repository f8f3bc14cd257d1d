// The vorka extension: the language server client, the two commands and the
// tasks. The server is vorka itself, started as `vorka --lsp`.

import { execFile, ExecFileException } from "child_process";
import * as fs from "fs";
import * as os from "os";
import * as path from "path";
import * as vscode from "vscode";
import { LanguageClient, LanguageClientOptions, ServerOptions } from "vscode-languageclient/node";
import {
  configurationSection,
  expandArguments,
  expandCommandLine,
  expandMatchers,
  fasmCommandLine,
  fasmMatchers,
  initializationOptions,
  outputOf,
  readsByName,
  serverArguments,
  Settings,
  showArguments,
  TaskAction,
  taskActions,
  taskNames,
} from "./commandLine";

const languageId = "vorka";
const expansionScheme = "vorka-expansion";
/** A run of vorka from a command: long enough for a very large source. */
const runTimeoutMs = 60_000;
const runOutputBytes = 256 * 1024 * 1024;

let client: LanguageClient | undefined;
let output: vscode.OutputChannel;

function folderOf(uri?: vscode.Uri): vscode.WorkspaceFolder | undefined {
  if (uri) {
    const folder = vscode.workspace.getWorkspaceFolder(uri);
    if (folder) return folder;
  }
  return vscode.workspace.workspaceFolders?.[0];
}

/** A program setting: a bare name is looked up on PATH, ~ is the home folder, a relative path is taken from the workspace folder. */
function program(setting: string, folder?: vscode.WorkspaceFolder): string {
  let p = setting.trim();
  if (p === "~" || p.startsWith("~/")) p = path.join(os.homedir(), p.slice(1));
  if (!p.includes("/") && !p.includes("\\")) return p;
  if (!path.isAbsolute(p) && folder && folder.uri.scheme === "file") {
    p = path.join(folder.uri.fsPath, p);
  }
  return p;
}

function settings(uri?: vscode.Uri): Settings {
  const config = vscode.workspace.getConfiguration("vorka", uri);
  const folder = folderOf(uri);
  return {
    vorka: program(config.get<string>("path", "vorka") || "vorka", folder),
    warnings: config.get<boolean>("warnings", true),
    arguments: config.get<string[]>("arguments", []),
    fasm: program(config.get<string>("fasm.path", "fasm") || "fasm", folder),
  };
}

// --- The language server ---------------------------------------------------

async function startServer(context: vscode.ExtensionContext): Promise<void> {
  const config = vscode.workspace.getConfiguration("vorka");
  if (!config.get<boolean>("server.enabled", true)) return;
  const s = settings();
  const serverOptions: ServerOptions = {
    command: s.vorka,
    args: serverArguments,
  };
  const clientOptions: LanguageClientOptions = {
    documentSelector: [
      { scheme: "file", language: languageId },
      { scheme: "untitled", language: languageId },
    ],
    // What the server is told of the settings: whether to report -W
    // warnings, at the start and then in workspace/didChangeConfiguration
    // ({"vorka": {"warnings": ...}}) whenever the vorka settings change.
    initializationOptions: initializationOptions(s),
    synchronize: { configurationSection },
    outputChannel: output,
  };
  client = new LanguageClient(languageId, "vorka language server", serverOptions, clientOptions);
  try {
    await client.start();
  } catch (e) {
    client = undefined;
    const open = "Open the settings";
    const answer = await vscode.window.showErrorMessage(
      `vorka: the language server did not start (${s.vorka} --lsp): ${String(e)}. ` +
        "Set vorka.path to a vorka that has --lsp, or turn vorka.server.enabled off.",
      open,
    );
    if (answer === open) {
      await vscode.commands.executeCommand("workbench.action.openSettings", "vorka.");
    }
  }
  context.subscriptions.push({ dispose: () => void client?.stop() });
}

async function restartServer(context: vscode.ExtensionContext): Promise<void> {
  const old = client;
  client = undefined;
  if (old) await old.stop().catch(() => undefined);
  await startServer(context);
}

// --- Running vorka from the commands ---------------------------------------

interface Run {
  status: number;
  stdout: Buffer;
  stderr: string;
  /** Set when vorka could not be run at all. */
  failure?: string;
}

/** Text for the editor: UTF-8 when the bytes are, else one character a byte. */
function shown(bytes: Buffer): string {
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    return bytes.toString("latin1");
  }
}

function runVorka(s: Settings, args: string[], cwd: string, input?: Buffer): Promise<Run> {
  return new Promise((resolve) => {
    const child = execFile(
      s.vorka,
      args,
      { cwd, timeout: runTimeoutMs, maxBuffer: runOutputBytes, encoding: "buffer" },
      (error: ExecFileException | null, stdout: Buffer, stderr: Buffer) => {
        const messages = shown(stderr);
        if (error && typeof error.code !== "number") {
          const why =
            error.code === "ENOENT"
              ? `${s.vorka} was not found; set vorka.path`
              : error.killed
                ? `${s.vorka} was stopped after ${runTimeoutMs / 1000} s`
                : error.message;
          resolve({ status: -1, stdout, stderr: messages, failure: why });
          return;
        }
        resolve({ status: error ? Number(error.code) : 0, stdout, stderr: messages });
      },
    );
    if (input !== undefined) child.stdin?.end(input);
    else child.stdin?.end();
  });
}

/** The vorka document in the active editor, saved; undefined (with a message) when there is none. */
async function activeSource(): Promise<vscode.TextDocument | undefined> {
  const doc = vscode.window.activeTextEditor?.document;
  if (!doc || doc.languageId !== languageId) {
    void vscode.window.showWarningMessage("vorka: open a .A file first.");
    return undefined;
  }
  if (doc.isUntitled || doc.uri.scheme !== "file") {
    void vscode.window.showWarningMessage("vorka: save the file first: vorka writes NAME.ASM beside NAME.A.");
    return undefined;
  }
  if (doc.isDirty && !(await doc.save())) return undefined;
  return doc;
}

/** The messages of a run in the output channel, with the source's name for the "-" of standard input. */
function report(file: string, run: Run): void {
  let text = run.stderr;
  if (!readsByName(file)) text = text.replace(/^-:/gm, `${path.basename(file)}:`);
  if (text.length > 0) {
    output.appendLine(`vorka ${path.basename(file)}:`);
    output.append(text.endsWith("\n") ? text : text + "\n");
  }
}

function problemsNote(file: string, run: Run): string {
  return `vorka: ${path.basename(file)}: status ${run.status} (the number of problems); see the vorka output`;
}

async function expand(): Promise<void> {
  const doc = await activeSource();
  if (!doc) return;
  const file = doc.uri.fsPath;
  const s = settings(doc.uri);
  const cwd = path.dirname(file);
  const input = readsByName(file) ? undefined : fs.readFileSync(file);
  const run = await runVorka(s, expandArguments(s, path.basename(file)), cwd, input);
  if (run.failure) {
    void vscode.window.showErrorMessage(`vorka: ${run.failure}`);
    return;
  }
  report(file, run);
  const written = path.basename(outputOf(file));
  if (run.status === 0) {
    vscode.window.setStatusBarMessage(`vorka: wrote ${written}`, 5000);
  } else {
    const show = "Show the output";
    const answer = await vscode.window.showWarningMessage(problemsNote(file, run), show);
    if (answer === show) output.show(true);
  }
}

/** The read-only documents that show an expansion: vorka-expansion:/dir/NAME.ASM?<source uri>. */
class Expansions implements vscode.TextDocumentContentProvider {
  private readonly changed = new vscode.EventEmitter<vscode.Uri>();
  readonly onDidChange = this.changed.event;

  static uriFor(source: vscode.Uri): vscode.Uri {
    return vscode.Uri.from({
      scheme: expansionScheme,
      path: outputOf(source.path),
      query: source.toString(),
    });
  }

  refresh(source: vscode.Uri): void {
    const uri = Expansions.uriFor(source);
    if (vscode.workspace.textDocuments.some((d) => d.uri.toString() === uri.toString())) {
      this.changed.fire(uri);
    }
  }

  async provideTextDocumentContent(uri: vscode.Uri): Promise<string> {
    const source = vscode.Uri.parse(uri.query);
    const file = source.fsPath;
    const s = settings(source);
    const input = readsByName(file) ? undefined : fs.readFileSync(file);
    const run = await runVorka(s, showArguments(s, path.basename(file)), path.dirname(file), input);
    if (run.failure) return `; vorka: ${run.failure}\n`;
    report(file, run);
    if (run.status !== 0) vscode.window.setStatusBarMessage(problemsNote(file, run), 8000);
    return shown(run.stdout);
  }
}

async function showExpansion(expansions: Expansions): Promise<void> {
  const doc = await activeSource();
  if (!doc) return;
  const uri = Expansions.uriFor(doc.uri);
  expansions.refresh(doc.uri);
  const shown = await vscode.workspace.openTextDocument(uri);
  await vscode.window.showTextDocument(shown, {
    viewColumn: vscode.ViewColumn.Beside,
    preserveFocus: true,
    preview: false,
  });
}

// --- Tasks -------------------------------------------------------------------

interface VorkaTaskDefinition extends vscode.TaskDefinition {
  action: TaskAction;
  file?: string;
}

function buildTask(
  definition: VorkaTaskDefinition,
  scope: vscode.WorkspaceFolder | vscode.TaskScope,
): vscode.Task | undefined {
  const folder = typeof scope === "object" ? scope : folderOf();
  let file = "${file}";
  let name = "${fileDirname}${pathSeparator}${fileBasenameNoExtension}";
  let cwd = "${fileDirname}";
  if (definition.file) {
    file = definition.file;
    if (!path.isAbsolute(file) && folder) file = path.join(folder.uri.fsPath, file);
    name = file.replace(/\.A$/, "");
    cwd = path.dirname(file);
  }
  const s = settings(folder?.uri);
  const line =
    definition.action === "fasm" ? fasmCommandLine(s, name) : expandCommandLine(s, file);
  const matchers = definition.action === "fasm" ? fasmMatchers : expandMatchers;
  const task = new vscode.Task(
    definition,
    scope,
    taskNames[definition.action] ?? definition.action,
    "vorka",
    new vscode.ShellExecution(line, { cwd }),
    matchers,
  );
  task.group = vscode.TaskGroup.Build;
  return task;
}

class Tasks implements vscode.TaskProvider {
  provideTasks(): vscode.Task[] {
    const scope = folderOf() ?? vscode.TaskScope.Workspace;
    return taskActions
      .map((action) => buildTask({ type: "vorka", action }, scope))
      .filter((t): t is vscode.Task => t !== undefined);
  }

  resolveTask(task: vscode.Task): vscode.Task | undefined {
    const definition = task.definition as VorkaTaskDefinition;
    if (!taskActions.includes(definition.action)) return undefined;
    return buildTask(definition, task.scope ?? vscode.TaskScope.Workspace);
  }
}

// --- Activation --------------------------------------------------------------

export async function activate(context: vscode.ExtensionContext): Promise<void> {
  output = vscode.window.createOutputChannel("vorka");
  const expansions = new Expansions();
  context.subscriptions.push(
    output,
    vscode.workspace.registerTextDocumentContentProvider(expansionScheme, expansions),
    vscode.commands.registerCommand("vorka.expand", expand),
    vscode.commands.registerCommand("vorka.showExpansion", () => showExpansion(expansions)),
    vscode.commands.registerCommand("vorka.restartServer", () => restartServer(context)),
    vscode.tasks.registerTaskProvider("vorka", new Tasks()),
    vscode.workspace.onDidSaveTextDocument((doc) => {
      if (doc.languageId === languageId) expansions.refresh(doc.uri);
    }),
    vscode.workspace.onDidChangeConfiguration((e) => {
      // The server is another program then; vorka.warnings reaches the
      // running one without a restart.
      if (e.affectsConfiguration("vorka.path") || e.affectsConfiguration("vorka.server.enabled")) {
        void restartServer(context);
      }
    }),
  );
  await startServer(context);
}

export async function deactivate(): Promise<void> {
  if (client) await client.stop();
  client = undefined;
}
