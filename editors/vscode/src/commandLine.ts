// The command lines the extension runs: the language server, the expansion,
// the expansion to standard output, and the fasm pipeline of the task. Plain functions of the
// settings, without the editor, so that the tests run the very same lines.

import * as path from "path";

export interface Settings {
  /** The vorka program. */
  vorka: string;
  /** vorka's -W. */
  warnings: boolean;
  /** More options for every run, e.g. --nasm-labels. */
  arguments: string[];
  /** The fasm program. */
  fasm: string;
}

/** The language server is vorka started so. */
export const serverArguments = ["--lsp"];

/** What the server is told of the settings when it starts. */
export function initializationOptions(settings: Settings): { warnings: boolean } {
  return { warnings: settings.warnings };
}

/**
 * The settings the language client sends the server in
 * workspace/didChangeConfiguration when they change: {"vorka": {...}}.
 */
export const configurationSection = "vorka";

/** The options every run gets, before the names. */
export function options(settings: Settings): string[] {
  return [...(settings.warnings ? ["-W"] : []), ...settings.arguments];
}

/** vorka reads NAME.A; a source with another extension goes in on standard input. */
export function readsByName(file: string): boolean {
  return path.extname(file) === ".A";
}

/** The .ASM that vorka writes for a source: NAME.ASM beside NAME.A. */
export function outputOf(file: string): string {
  const ext = path.extname(file);
  return file.slice(0, file.length - ext.length) + ".ASM";
}

/**
 * "Expand to .ASM": write the .ASM beside the source, problems in the GNU
 * form. A source that is not a .A file is read from standard input.
 */
export function expandArguments(settings: Settings, file: string): string[] {
  const base = [...options(settings), "--messages=gnu"];
  return readsByName(file) ? [...base, file] : [...base, "-o", outputOf(file), "-"];
}

/** "Show the expansion beside": the expansion on standard output. */
export function showArguments(settings: Settings, file: string): string[] {
  const base = [...options(settings), "--messages=gnu", "-o", "-"];
  return readsByName(file) ? [...base, file] : [...base, "-"];
}

/**
 * One word for a POSIX shell, cmd.exe or PowerShell: left bare when it holds
 * nothing a shell gives a meaning, else in double quotes. Editor variables
 * (${file}) are left for the editor to fill in, inside the quotes.
 */
export function shellWord(word: string): string {
  if (/^[A-Za-z0-9_@%+=:,./\\-]+$/.test(word)) return word;
  return '"' + word.replace(/(["`])/g, "\\$1") + '"';
}

/** A command and its arguments as one shell line. */
export function shellLine(words: string[]): string {
  return words.map(shellWord).join(" ");
}

/**
 * The fasm task, for the source NAME.A (name: the path without ".A"):
 * expand it, assemble NAME.ASM and put fasm's messages through
 * vorka --map-messages, which rewrites NAME.ASM [N]: to the NAME.A line.
 */
export function fasmCommandLine(settings: Settings, name: string): string {
  const opts = options(settings);
  return (
    shellLine([settings.vorka, ...opts, "--messages=gnu", name + ".A"]) +
    " && " +
    shellLine([settings.fasm, name + ".ASM"]) +
    " 2>&1 | " +
    shellLine([settings.vorka, ...settings.arguments, "--map-messages", name])
  );
}

/** The expansion task: vorka on NAME.A, problems in the GNU form. */
export function expandCommandLine(settings: Settings, file: string): string {
  return shellLine([settings.vorka, ...options(settings), "--messages=gnu", file]);
}

/** The problem matchers of the two tasks, as package.json names them. */
export const expandMatchers = ["$vorka"];
export const fasmMatchers = [
  "$vorka",
  "$vorka-fasm",
  "$vorka-fasm-preprocessor",
  "$vorka-fasm-macro",
  "$vorka-fasm-macro-preprocessor",
  "$vorka-fasm-macro2",
];

/** The tasks' actions, as the task definition in package.json lists them, and their names. */
export type TaskAction = "expand" | "fasm";
export const taskNames: Record<TaskAction, string> = {
  expand: "Expand to .ASM",
  fasm: "Assemble with fasm",
};
export const taskActions = Object.keys(taskNames) as TaskAction[];
