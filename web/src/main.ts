// The playground: the source in an editor, its expansion beside it, updated
// as you type, with the problems marked and listed and the lines mapped
// both ways. window.vorka is the embedding API (web/api/vorka.ts).
import { EditorSelection, EditorState, RangeSetBuilder, StateEffect, StateField } from "@codemirror/state";
import {
  Decoration, DecorationSet, EditorView, drawSelection, highlightActiveLine,
  highlightActiveLineGutter, highlightSpecialChars, keymap, lineNumbers,
} from "@codemirror/view";
import { defaultKeymap, history as undoHistory, historyKeymap } from "@codemirror/commands";
import { Diagnostic as LintDiagnostic, lintGutter, setDiagnostics } from "@codemirror/lint";
import { highlightSelectionMatches, searchKeymap } from "@codemirror/search";

import * as vorka from "../api/vorka.ts";
import type { MapResult } from "../api/vorka.ts";
import { Encoding, charOffsetOfColumn, decodeSource, encodeSource, fromBase64Url, toBase64Url } from "./bytes.ts";
import { vorkaHighlighting, vorkaLanguage } from "./language.ts";
import { examples } from "./examples.ts";

declare global {
  interface Window {
    vorka: typeof vorka;
    vorkaPage: PageState;
  }
}

interface PageState {
  ready: boolean;
  renders: number;
  // The last keystroke in the source: from the key to the expansion made,
  // and to the output pane shown (the frame after it was painted), in ms.
  lastKeystroke: { expandMs: number; shownMs: number } | null;
  // The output pane's whole text (CodeMirror draws only the lines in view).
  outputText: string;
}

window.vorka = vorka;
const page: PageState = { ready: false, renders: 0, lastKeystroke: null, outputText: "" };
window.vorkaPage = page;

const $ = <T extends HTMLElement>(id: string) => document.getElementById(id) as T;
const nameInput = $<HTMLInputElement>("name");
const exampleMenu = $<HTMLSelectElement>("examples");
const switches = {
  warnings: $<HTMLInputElement>("opt-warnings"),
  nasmLabels: $<HTMLInputElement>("opt-nasm-labels"),
  lineMarkers: $<HTMLInputElement>("opt-line-markers"),
};
const problemList = $<HTMLUListElement>("problems");
const problemCount = $<HTMLElement>("problem-count");
const statusLine = $<HTMLElement>("status");
const outputName = $<HTMLElement>("output-name");
const sourceName = $<HTMLElement>("source-name");

let encoding: Encoding = "utf-8";
let latest: MapResult | null = null;
// Where each output line (of the pane) starts in latest.output.
let outputLineStarts: number[] = [0];
let shownText = "";
let generation = 0;
let keyAt = 0;

function programName(): string {
  return nameInput.value.trim() || "prog";
}

function argumentsOfPage(): string[] {
  const args: string[] = [];
  if (switches.warnings.checked) args.push("-W");
  if (switches.nasmLabels.checked) args.push("--nasm-labels");
  if (switches.lineMarkers.checked) args.push("--line-markers");
  args.push("--", programName());
  return args;
}

// ---- The output pane's marks: the lines the source line at the cursor made.

const markMade = StateEffect.define<{ from: number; to: number } | null>();
const madeLines = StateField.define<DecorationSet>({
  create: () => Decoration.none,
  update(marks, tr) {
    marks = marks.map(tr.changes);
    for (const e of tr.effects) {
      if (!e.is(markMade)) continue;
      if (!e.value) return Decoration.none;
      const b = new RangeSetBuilder<Decoration>();
      const doc = tr.state.doc;
      for (let n = e.value.from; n <= e.value.to && n <= doc.lines; ++n)
        b.add(doc.line(n).from, doc.line(n).from, Decoration.line({ class: "cm-made" }));
      marks = b.finish();
    }
    return marks;
  },
  provide: (f) => EditorView.decorations.from(f),
});

// ---- The source pane's mark: the line an output line came from.

const markSource = StateEffect.define<number>();
const sourceOfLine = StateField.define<DecorationSet>({
  create: () => Decoration.none,
  update(marks, tr) {
    marks = marks.map(tr.changes);
    for (const e of tr.effects) {
      if (!e.is(markSource)) continue;
      const doc = tr.state.doc;
      if (e.value < 1 || e.value > doc.lines) return Decoration.none;
      const line = doc.line(e.value);
      marks = Decoration.set([Decoration.line({ class: "cm-source-of" }).range(line.from)]);
    }
    return marks;
  },
  provide: (f) => EditorView.decorations.from(f),
});

const common = [
  lineNumbers(),
  highlightActiveLineGutter(),
  highlightSpecialChars(),
  drawSelection(),
  highlightActiveLine(),
  highlightSelectionMatches(),
  vorkaLanguage,
  vorkaHighlighting,
  // Long lines (comments, data) wrap: nothing to scroll sideways, on a
  // phone above all.
  EditorView.lineWrapping,
  // Lines end at line feeds alone, as vorka reads them: a carriage return
  // stays in the text, shown as a special character.
  EditorState.lineSeparator.of("\n"),
];

const sourceView = new EditorView({
  parent: $("source"),
  state: EditorState.create({
    doc: "",
    extensions: [
      common,
      undoHistory(),
      lintGutter(),
      sourceOfLine,
      keymap.of([...defaultKeymap, ...historyKeymap, ...searchKeymap]),
      EditorView.contentAttributes.of({ "aria-label": "Source" }),
      EditorView.domEventHandlers({
        keydown(event) {
          keyAt = event.timeStamp;
          return false;
        },
      }),
      EditorView.updateListener.of((u) => {
        if (u.docChanged) scheduleExpansion();
        else if (u.selectionSet) markLinesMade();
      }),
    ],
  }),
});

const outputView = new EditorView({
  parent: $("output"),
  state: EditorState.create({
    doc: "",
    extensions: [
      common,
      madeLines,
      EditorState.readOnly.of(true),
      EditorView.contentAttributes.of({ "aria-label": "Output, read-only" }),
      keymap.of([
        // Enter on an output line goes to the source line that made it.
        { key: "Enter", run: (v) => goToSourceOf(v, true) },
        ...defaultKeymap.filter((b) => b.key !== "Enter"),
        ...searchKeymap,
      ]),
      EditorView.updateListener.of((u) => {
        if (u.selectionSet && !u.docChanged && u.transactions.some((t) => t.isUserEvent("select")))
          goToSourceOf(u.view, false);
      }),
    ],
  }),
});

function outputLineOfByte(offset: number): number {
  // The last line start at or before offset (lines from 1).
  let lo = 0;
  let hi = outputLineStarts.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (outputLineStarts[mid] <= offset) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

function markLinesMade(): void {
  if (!latest) return;
  const line = sourceView.state.doc.lineAt(sourceView.state.selection.main.head).number;
  const starts = latest.lineStarts;
  let effect: { from: number; to: number } | null = null;
  if (line < starts.length && starts[line] > starts[line - 1])
    effect = { from: outputLineOfByte(starts[line - 1]), to: outputLineOfByte(starts[line] - 1) };
  const effects = [markMade.of(effect)];
  if (effect) {
    const pos = outputView.state.doc.line(Math.min(effect.from, outputView.state.doc.lines)).from;
    effects.push(EditorView.scrollIntoView(pos, { y: "nearest" }) as never);
  }
  outputView.dispatch({ effects });
}

function goToSourceOf(view: EditorView, focus: boolean): boolean {
  if (!latest) return false;
  const n = view.state.doc.lineAt(view.state.selection.main.head).number;
  const line = vorka.sourceLineAt(latest, outputLineStarts[n - 1] ?? latest.output.length);
  if (line < 1 || line > sourceView.state.doc.lines) return false;
  const pos = sourceView.state.doc.line(line).from;
  sourceView.dispatch({
    selection: focus ? EditorSelection.cursor(pos) : undefined,
    effects: [markSource.of(line), EditorView.scrollIntoView(pos, { y: "center" })],
  });
  if (focus) sourceView.focus();
  return true;
}

// ---- Expansion.

let scheduled = false;
function scheduleExpansion(): void {
  if (scheduled) return;
  scheduled = true;
  queueMicrotask(() => {
    scheduled = false;
    expandNow();
  });
}

const utf8 = new TextDecoder();
const latin1 = new TextDecoder("latin1");

async function expandNow(): Promise<void> {
  const mine = ++generation;
  const key = keyAt;
  keyAt = 0;
  const bytes = encodeSource(sourceView.state.doc.toString(), encoding);
  const args = argumentsOfPage();
  const started = performance.now();
  let m: MapResult;
  try {
    m = await vorka.map(bytes, args);
  } catch (x) {
    statusLine.textContent = `vorka could not run: ${String(x)}`;
    return;
  }
  if (mine !== generation) return;
  const expanded = performance.now();
  latest = m;
  showOutput(m);
  showProblems(m);
  markLinesMade();
  saveInLink(bytes);
  page.renders++;
  const name = programName();
  sourceName.textContent = `${name}.A`;
  outputName.textContent = `${name}.ASM`;
  const errors = m.diagnostics.filter((d) => d.severity === "error").length;
  statusLine.textContent = `status ${m.status} · ${m.output.length} bytes · ` +
    `${sourceView.state.doc.lines} lines → ${outputView.state.doc.lines} · ` +
    `expanded in ${(expanded - started).toFixed(1)} ms` +
    (encoding === "latin1" ? " · shown a byte a character (not UTF-8)" : "");
  problemCount.textContent = String(m.diagnostics.length);
  problemCount.className = errors ? "count errors" : m.diagnostics.length ? "count warnings" : "count";
  if (key) {
    // The frame after this one is drawn: the output is on the screen.
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        page.lastKeystroke = { expandMs: expanded - key, shownMs: performance.now() - key };
      };
      channel.port2.postMessage(0);
    });
  }
  if (!page.ready) {
    page.ready = true;
    document.body.dataset.ready = "true";
  }
}

function showOutput(m: MapResult): void {
  const out = m.output;
  outputLineStarts = [0];
  for (let i = 0; i < out.length; ++i) if (out[i] === 10) outputLineStarts.push(i + 1);
  if (outputLineStarts.length > 1 && outputLineStarts[outputLineStarts.length - 1] === out.length)
    outputLineStarts.pop();
  // Shown with the carriage return of each CR LF left out; what is
  // downloaded is the bytes themselves.
  const text = (encoding === "latin1" ? latin1 : utf8).decode(out).replace(/\r\n/g, "\n");
  if (text === shownText) return;
  // Only the part that changed, so that the pane stays where it was.
  let from = 0;
  const most = Math.min(text.length, shownText.length);
  while (from < most && text.charCodeAt(from) === shownText.charCodeAt(from)) ++from;
  let back = 0;
  while (back < most - from &&
         text.charCodeAt(text.length - 1 - back) === shownText.charCodeAt(shownText.length - 1 - back))
    ++back;
  outputView.dispatch({
    changes: { from, to: shownText.length - back, insert: text.slice(from, text.length - back) },
  });
  shownText = text;
  page.outputText = text;
}

function showProblems(m: MapResult): void {
  const doc = sourceView.state.doc;
  const marks: LintDiagnostic[] = [];
  problemList.replaceChildren();
  for (const d of m.diagnostics) {
    const lineNo = Math.min(Math.max(d.line, 1), doc.lines);
    const line = doc.line(lineNo);
    let from = line.from;
    let to = line.to;
    if (d.end > d.begin) {
      from = line.from + charOffsetOfColumn(line.text, d.begin, encoding);
      to = line.from + charOffsetOfColumn(line.text, d.end, encoding);
    }
    const related = d.relatedLine ? ` (${d.relatedMessage || "opened"} at line ${d.relatedLine})` : "";
    marks.push({ from, to, severity: d.severity, message: d.message + related, source: "vorka" });
    const item = document.createElement("li");
    const button = document.createElement("button");
    button.type = "button";
    button.className = d.severity;
    button.textContent = `${d.line}: ${d.severity}: ${d.message}${related}`;
    button.addEventListener("click", () => {
      sourceView.dispatch({
        selection: EditorSelection.range(from, to),
        effects: EditorView.scrollIntoView(from, { y: "center" }),
      });
      sourceView.focus();
    });
    item.append(button);
    problemList.append(item);
  }
  if (!m.diagnostics.length) {
    const item = document.createElement("li");
    item.className = "none";
    item.textContent = "No problems.";
    problemList.append(item);
  }
  sourceView.dispatch(setDiagnostics(sourceView.state, marks));
}

// ---- The source: examples, the link, the file name.

function setSource(bytes: Uint8Array): void {
  const shown = decodeSource(bytes);
  encoding = shown.encoding;
  sourceView.dispatch({
    changes: { from: 0, to: sourceView.state.doc.length, insert: shown.text },
    selection: EditorSelection.cursor(0),
  });
}

let linkTimer = 0;
function saveInLink(bytes: Uint8Array): void {
  clearTimeout(linkTimer);
  linkTimer = window.setTimeout(() => {
    const hash = "#" + linkFragment(bytes);
    if (location.hash !== hash) history.replaceState(null, "", hash);
  }, 300);
}

// src= and the source's bytes in base64url, then the switches that are on
// and the name, each after an &.
function linkFragment(bytes: Uint8Array): string {
  let f = "src=" + toBase64Url(bytes);
  if (switches.warnings.checked) f += "&W";
  if (switches.nasmLabels.checked) f += "&nasm-labels";
  if (switches.lineMarkers.checked) f += "&line-markers";
  if (programName() !== "prog") f += "&name=" + encodeURIComponent(programName());
  return f;
}

function openLink(): boolean {
  const parts = location.hash.replace(/^#/, "").split("&");
  const src = parts.find((p) => p.startsWith("src="));
  if (src === undefined) return false;
  const bytes = fromBase64Url(src.slice(4));
  if (!bytes) {
    statusLine.textContent = "The link's source is not base64url: the demo is shown instead.";
    return false;
  }
  switches.warnings.checked = parts.includes("W");
  switches.nasmLabels.checked = parts.includes("nasm-labels");
  switches.lineMarkers.checked = parts.includes("line-markers");
  const name = parts.find((p) => p.startsWith("name="));
  nameInput.value = name ? decodeURIComponent(name.slice(5)) : "prog";
  exampleMenu.value = "";
  setSource(bytes);
  return true;
}

function openExample(key: string): void {
  const e = examples.find((x) => x.key === key);
  if (!e) return;
  exampleMenu.value = key;
  nameInput.value = e.key;
  setSource(new TextEncoder().encode(e.text));
}

for (const e of examples) {
  const option = document.createElement("option");
  option.value = e.key;
  option.textContent = e.title;
  exampleMenu.append(option);
}
exampleMenu.addEventListener("change", () => openExample(exampleMenu.value));
for (const s of Object.values(switches)) s.addEventListener("change", scheduleExpansion);
nameInput.addEventListener("input", scheduleExpansion);
window.addEventListener("hashchange", () => {
  if (location.hash !== "#" + linkFragment(encodeSource(sourceView.state.doc.toString(), encoding)))
    openLink();
});

$("download").addEventListener("click", () => {
  if (!latest) return;
  const blob = new Blob([latest.output as BlobPart], { type: "application/octet-stream" });
  const a = document.createElement("a");
  a.href = URL.createObjectURL(blob);
  a.download = `${programName().replace(/^.*[\\/]/, "")}.ASM`;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
});

$("copy-link").addEventListener("click", async () => {
  const bytes = encodeSource(sourceView.state.doc.toString(), encoding);
  history.replaceState(null, "", "#" + linkFragment(bytes));
  try {
    await navigator.clipboard.writeText(location.href);
    statusLine.textContent = "The link is copied.";
  } catch {
    statusLine.textContent = "The link is in the address bar.";
  }
});

// ---- Start.

if (!openLink()) openExample("demo");
vorka.load().then(scheduleExpansion, (x) => {
  statusLine.textContent = `vorka could not be loaded: ${String(x)}`;
});

// Offline once loaded: a service worker keeps the page's files, where the
// page is served over HTTP(S).
if ("serviceWorker" in navigator && location.protocol.startsWith("http"))
  navigator.serviceWorker.register("sw.js").catch(() => undefined);
