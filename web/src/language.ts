// Highlighting for vorka's sources and what it writes: the directives, their
// conditions, labels, comments, quoted text and numbers.
import { HighlightStyle, StreamLanguage, StringStream, syntaxHighlighting } from "@codemirror/language";
import { tags } from "@lezer/highlight";

const kDirectives = new Set([
  "IF", "ELSEIF", "ELSE", "ENDIF", "WHILE", "WEND", "REPEAT", "UNTIL", "LOOP", "LEND",
  "BREAK", "CNTNU", "SWITCH", "CASE", "DEFAULT", "SWEND",
]);

interface LineState {
  directive: boolean;  // the line is a directive's: a comma may come before a condition
  sawInstruction: boolean;  // a <...> instruction has closed, or the first comma passed
  inAngle: boolean;
  conditionNext: boolean;  // a comma before the condition has passed
}

function tokenize(stream: StringStream, state: LineState): string | null {
  if (stream.sol()) {
    state.directive = false;
    state.sawInstruction = false;
    state.inAngle = false;
    state.conditionNext = false;
  }
  if (stream.eatSpace()) return null;
  const c = stream.peek()!;
  if (c === ";") {
    stream.skipToEnd();
    return "comment";
  }
  if (c === "'" || c === '"') {
    stream.next();
    // A quotation mark with no partner quotes the rest of the line.
    if (!stream.skipTo(c)) stream.skipToEnd();
    else stream.next();
    return "string";
  }
  if (c === ".") {
    const m = stream.match(/^\.([A-Z]+)(?=[ \t]|$)/, false) as RegExpMatchArray | null;
    if (m && kDirectives.has(m[1]) && !state.directive) {
      stream.match(/^\.[A-Z]+/);
      state.directive = true;
      return "keyword";
    }
  }
  if (state.directive) {
    if (c === "<" && !state.sawInstruction) {
      stream.next();
      state.inAngle = true;
      return "bracket";
    }
    if (c === ">" && state.inAngle) {
      stream.next();
      state.inAngle = false;
      state.sawInstruction = true;
      return "bracket";
    }
    if (c === "," && !state.inAngle) {
      stream.next();
      // The condition is the last field: letters alone up to the line's
      // end or its comment.
      if (stream.match(/^[ \t]*[A-Za-z]+[ \t]*(;.*)?$/, false)) state.conditionNext = true;
      return "punctuation";
    }
    if (state.conditionNext && /[A-Za-z]/.test(c)) {
      stream.match(/^[A-Za-z]+/);
      state.conditionNext = false;
      state.sawInstruction = true;
      return "atom";
    }
  }
  // A label at the start of a line (after blanks): letters, digits and
  // the few others a label holds, then a colon.
  if (/[A-Za-z_.?@$]/.test(c)) {
    const start = stream.pos;
    const leading = stream.string.slice(0, start).trim() === "";
    stream.match(/^[A-Za-z0-9_.?@$]+/);
    if (leading && stream.peek() === ":") {
      stream.next();
      return "labelName";
    }
    return null;
  }
  if (/[0-9]/.test(c)) {
    stream.match(/^[0-9][0-9A-Fa-fxXhHbBoO]*/);
    return "number";
  }
  stream.next();
  return null;
}

export const vorkaLanguage = StreamLanguage.define<LineState>({
  name: "vorka",
  startState: () => ({ directive: false, sawInstruction: false, inAngle: false, conditionNext: false }),
  token: tokenize,
  copyState: (s) => ({ ...s }),
  languageData: { commentTokens: { line: ";" } },
});

export const vorkaHighlighting = syntaxHighlighting(
  HighlightStyle.define([
    { tag: tags.keyword, color: "var(--directive)", fontWeight: "bold" },
    { tag: tags.atom, color: "var(--condition)", fontWeight: "bold" },
    { tag: tags.labelName, color: "var(--label)" },
    { tag: tags.comment, color: "var(--comment)", fontStyle: "italic" },
    { tag: tags.string, color: "var(--string)" },
    { tag: tags.number, color: "var(--number)" },
    { tag: tags.bracket, color: "var(--directive)" },
  ]),
);
