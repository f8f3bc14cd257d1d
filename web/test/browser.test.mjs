// The page in headless Chromium (the chromium on PATH, driven by
// playwright-core; no browser is downloaded), served from 127.0.0.1 out of
// web/dist: window.vorka.expand against the native program on every run of
// cases.mjs, typing, #src= links, problems, line mapping, the download,
// phone width and offline use; screenshots for a person to look at; and the
// keystroke benchmark on a 5,000-line source, printed to the log and, with
// VORKA_BENCH_RESULTS set, written into that file.
//
//   VORKA_NATIVE, VORKA_GEN   the native program and the generator
//   VORKA_WEB_OUT             where the screenshots and the browser profile go
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { after, before, test } from "node:test";
import { chromium } from "playwright-core";

import { difference, generated, native, root, runs, tool } from "./cases.mjs";

const vorkaNative = tool("VORKA_NATIVE");
const gen = tool("VORKA_GEN");
const out = process.env.VORKA_WEB_OUT || mkdtempSync(join(tmpdir(), "vorka-web-out-"));
mkdirSync(out, { recursive: true });
const dist = join(root, "web", "dist");

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".wasm": "application/wasm",
};

let server;
let base;
let context;
let profile;

function chromiumOnPath() {
  return execFileSync("/bin/sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
}

before(async () => {
  server = createServer((request, response) => {
    let path = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    if (path.endsWith("/")) path += "index.html";
    const file = normalize(join(dist, path));
    if (!file.startsWith(dist)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = readFileSync(file);
      response.writeHead(200, { "Content-Type": types[extname(file)] ?? "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${server.address().port}/`;
  // A fresh profile for every run, removed after it.
  profile = mkdtempSync(join(out, "profile-"));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumOnPath(),
    headless: true,
    args: ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    acceptDownloads: true,
    viewport: { width: 1280, height: 800 },
    timeout: 60000,
  });
});

after(async () => {
  await context?.close();
  server?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

const b64 = (bytes) => Buffer.from(bytes).toString("base64");
const base64url = (bytes) => Buffer.from(bytes).toString("base64url");

async function openPage(fragment = "") {
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (e) => problems.push(String(e)));
  await page.goto(base + fragment);
  await page.waitForSelector("body[data-ready=true]", { timeout: 30000 });
  return { page, problems };
}

// The output pane's lines on the screen (CodeMirror draws only those).
const shownLines = (pane) => [...document.querySelectorAll(`#${pane} .cm-line`)].map((l) => l.textContent).join("\n");
const shownOutput = (page) => page.evaluate(() => window.vorkaPage.outputText);

test("window.vorka.expand gives the native program's bytes, streams and status on every run", async () => {
  const { page, problems } = await openPage();
  const all = runs(gen);
  const differences = [];
  for (let i = 0; i < all.length; i += 40) {
    const batch = all.slice(i, i + 40);
    const results = await page.evaluate(async (list) => {
      const bytes = (s) => Uint8Array.from(atob(s), (c) => c.charCodeAt(0));
      const text = (u) => {
        let s = "";
        for (let j = 0; j < u.length; j += 8192) s += String.fromCharCode(...u.subarray(j, j + 8192));
        return btoa(s);
      };
      const got = [];
      for (const r of list) {
        const x = await window.vorka.expand(bytes(r.source), r.args);
        got.push({ output: text(x.output), stdout: text(x.stdout), stderr: text(x.stderr), status: x.status });
      }
      return got;
    }, batch.map((r) => ({ source: b64(r.source), args: r.args })));
    results.forEach((g, j) => {
      const r = batch[j];
      const got = {
        output: Buffer.from(g.output, "base64"),
        stdout: Buffer.from(g.stdout, "base64"),
        stderr: Buffer.from(g.stderr, "base64"),
        status: g.status,
      };
      const d = difference(got, native(vorkaNative, r.source, r.args));
      if (d) differences.push(`${r.label}, vorka ${r.args.join(" ")}: ${d}`);
    });
  }
  console.log(`browser: ${all.length - differences.length} of ${all.length} runs the same as native vorka`);
  assert.deepEqual(differences, []);
  assert.deepEqual(problems, []);
  await page.close();
});

test("a #src= link opens with its source expanded, and typing changes the output", async () => {
  const source = Buffer.from("start:\n.IF <cmp ax,bx>,E\n  mov ax,1\n.ENDIF\n");
  const { page, problems } = await openPage("#src=" + base64url(source));
  const want = native(vorkaNative, source, ["prog"]).output.toString("latin1").replace(/\r\n/g, "\n");
  assert.equal(await shownOutput(page), want);
  assert.equal(await page.evaluate(shownLines, "source"), source.toString());

  // Directives, conditions, labels and comments each in their colour.
  const colours = await page.evaluate(() => {
    const css = getComputedStyle(document.documentElement);
    const probe = document.createElement("span");
    document.body.append(probe);
    const colour = (v) => {
      probe.style.color = css.getPropertyValue(v);
      return getComputedStyle(probe).color;
    };
    const want = { ".IF": colour("--directive"), "E": colour("--condition"), "start:": colour("--label") };
    probe.remove();
    const got = {};
    for (const span of document.querySelectorAll("#source .cm-line span"))
      if (span.textContent in want) got[span.textContent] = getComputedStyle(span).color;
    return { want, got };
  });
  assert.deepEqual(colours.got, colours.want);

  // Typed at the end of the source: a loop of its own.
  await page.locator("#source .cm-content").click();
  await page.keyboard.press("Control+End");
  await page.keyboard.type(".WHILE <cmp cx,0>,NE\ndec cx\n.WEND\n");
  const typed = Buffer.concat([source, Buffer.from(".WHILE <cmp cx,0>,NE\ndec cx\n.WEND\n")]);
  const wantTyped = native(vorkaNative, typed, ["prog"]).output.toString("latin1").replace(/\r\n/g, "\n");
  await page.waitForFunction((w) => window.vorkaPage.outputText === w, wantTyped, { timeout: 10000 });
  assert.ok((await page.evaluate(shownLines, "output")).includes("dec cx\n;.WEND"));
  // The link follows the source.
  await page.waitForFunction((h) => location.hash.startsWith(h), "#src=" + base64url(typed), { timeout: 5000 });
  assert.deepEqual(problems, []);
  await page.close();
});

test("a source that is not UTF-8 comes back byte for byte in the download", async () => {
  const source = Buffer.from([0x3b, 0xe9, 0xff, 0x0a, 0x2e, 0x49, 0x46, 0x20, 0x3c, 0x63, 0x6d, 0x70, 0x20, 0x61,
    0x6c, 0x2c, 0x27, 0xfc, 0x27, 0x3e, 0x2c, 0x45, 0x0a, 0x2e, 0x45, 0x4e, 0x44, 0x49, 0x46, 0x0d, 0x0a]);
  const { page } = await openPage("#src=" + base64url(source) + "&nasm-labels&name=latin");
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download")]);
  assert.equal(download.suggestedFilename(), "latin.ASM");
  const got = readFileSync(await download.path());
  assert.ok(got.equals(native(vorkaNative, source, ["--nasm-labels", "latin"]).output));
  await page.close();
});

test("problems are marked and listed, and lines map both ways", async () => {
  const source = Buffer.from("mov ax,1\n.IF <cmp ax,bx>,E\n  inc ax\n.ENDIF\n.ENDIF\n.WHILE <cmp ax,0>,NE\n");
  const { page } = await openPage("#src=" + base64url(source));
  const listed = await page.locator("#problems li").allInnerTexts();
  assert.equal(listed.length, 2, listed.join("\n"));
  assert.match(listed[0], /^5: error: /);
  assert.match(listed[1], /^6: error: /);
  assert.equal(await page.locator("#problem-count").innerText(), "2");
  assert.ok(await page.locator("#source .cm-lintRange-error").count() > 0);

  // The cursor on line 2 (.IF) marks the lines it made in the output.
  await page.locator("#source .cm-line").nth(1).click();
  const made = await page.locator("#output .cm-made").allInnerTexts();
  assert.ok(made.length >= 2 && made[0].includes(".IF <cmp ax,bx>,E"), made.join("\n"));
  // A click on an output line marks its source line; Enter goes there.
  const inc = page.locator("#output .cm-line", { hasText: "inc ax" });
  await inc.click();
  assert.equal(await page.locator("#source .cm-source-of").innerText(), "  inc ax");
  await page.keyboard.press("Enter");
  const focusedLine = await page.evaluate(() => {
    const s = getSelection();
    return s && s.anchorNode ? (s.anchorNode.nodeType === 1 ? s.anchorNode : s.anchorNode.parentElement)
      .closest(".cm-line")?.textContent : null;
  });
  assert.equal(focusedLine, "  inc ax");
  await page.screenshot({ path: join(out, "problems.png") });
  await page.close();
});

test("the switches and the examples menu change what is expanded", async () => {
  const { page } = await openPage();
  assert.equal(await page.locator("#examples").inputValue(), "demo");
  const values = await page.locator("#examples option").evaluateAll((o) => o.map((x) => x.value).filter(Boolean));
  assert.deepEqual(values, ["demo", "if", "loops", "switch"]);
  for (const key of values) {
    await page.selectOption("#examples", key);
    const example = key === "demo" ? join(root, "examples", "demo.A") : join(root, "web", "examples", `${key}.A`);
    const want = native(vorkaNative, readFileSync(example), [key]);
    assert.equal(want.status, 0, `${key}: the example has problems`);
    await page.waitForFunction((w) => window.vorkaPage.outputText === w,
      want.output.toString("latin1").replace(/\r\n/g, "\n"), { timeout: 5000 });
  }
  await page.check("#opt-nasm-labels");
  await page.waitForFunction(() => window.vorkaPage.outputText.includes("..@switch"), undefined, { timeout: 5000 });
  await page.check("#opt-line-markers");
  await page.waitForFunction(() => window.vorkaPage.outputText.includes("%line"), undefined, { timeout: 5000 });
  await page.waitForFunction(() => location.hash.endsWith("&nasm-labels&line-markers&name=switch"), undefined,
    { timeout: 5000 });
  await page.close();
});

test("screenshots, at desktop and at phone width, where nothing runs off the side", async () => {
  const { page } = await openPage();
  await page.locator("#source .cm-line").nth(21).click();
  await page.screenshot({ path: join(out, "playground.png") });
  await page.setViewportSize({ width: 390, height: 844 });
  await page.waitForTimeout(200);
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, `the page is ${overflow} px wider than the phone`);
  await page.screenshot({ path: join(out, "phone.png"), fullPage: true });
  console.log(`screenshots: ${join(out, "playground.png")}, ${join(out, "phone.png")}, ${join(out, "problems.png")}`);
  // The controls are reached from the keyboard, in order.
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.locator("body").click({ position: { x: 2, y: 2 } });
  const order = [];
  for (let i = 0; i < 9; ++i) {
    await page.keyboard.press("Tab");
    order.push(await page.evaluate(() => document.activeElement.id || document.activeElement.className));
  }
  assert.deepEqual(order.slice(0, 7),
    ["examples", "name", "opt-warnings", "opt-nasm-labels", "opt-line-markers", "download", "copy-link"]);
  await page.close();
});

test("once loaded, the page opens offline", async () => {
  const { page } = await openPage();
  await page.evaluate(() => Promise.race([navigator.serviceWorker.ready,
    new Promise((_, fail) => setTimeout(() => fail(new Error("no service worker is active")), 15000))]));
  await context.setOffline(true);
  try {
    await page.reload();
    await page.waitForSelector("body[data-ready=true]", { timeout: 30000 });
    assert.ok((await shownOutput(page)).includes("demo.A"));
  } finally {
    await context.setOffline(false);
  }
  await page.close();
});

test("keystroke benchmark: a 5,000-line source re-expanded and shown after each key", async () => {
  const source = generated(gen, "lines", 5000, 1);
  const { page } = await openPage("#src=" + base64url(source));
  const lines = source.reduce((n, b) => n + (b === 10 ? 1 : 0), 0);
  await page.locator("#source .cm-line").nth(3).click();
  await page.keyboard.press("End");
  const keys = "; typed as a benchmark, one key at a time".split("");
  const times = [];
  for (const key of keys) {
    const before = await page.evaluate(() => window.vorkaPage.renders);
    await page.keyboard.press(key === " " ? "Space" : key);
    await page.waitForFunction((n) => window.vorkaPage.renders > n && window.vorkaPage.lastKeystroke, before);
    await page.waitForFunction(() => window.vorkaPage.lastKeystroke !== null);
    const k = await page.evaluate(() => {
      const last = window.vorkaPage.lastKeystroke;
      window.vorkaPage.lastKeystroke = null;
      return last;
    });
    times.push(k);
  }
  const sorted = (f) => times.map(f).sort((a, b) => a - b);
  const at = (xs, q) => xs[Math.min(xs.length - 1, Math.floor(q * xs.length))];
  const shown = sorted((t) => t.shownMs);
  const expanded = sorted((t) => t.expandMs);
  const outputBytes = await page.evaluate(() => document.querySelector("#status").textContent);
  const line = `keystroke benchmark: ${lines} source lines (${source.length} bytes), ${keys.length} keys: ` +
    `shown ${at(shown, 0.5).toFixed(1)} ms median, ${at(shown, 0.9).toFixed(1)} ms p90, ` +
    `${shown[shown.length - 1].toFixed(1)} ms most; expanded ${at(expanded, 0.5).toFixed(1)} ms median`;
  console.log(line);
  if (process.env.VORKA_BENCH_RESULTS) {
    const version = await context.browser()?.version() ?? execFileSync(chromiumOnPath(), ["--version"],
      { encoding: "utf8" }).trim();
    writeFileSync(process.env.VORKA_BENCH_RESULTS, JSON.stringify({
      lines, bytes: source.length, keys: keys.length, chromium: version, status: outputBytes,
      shownMedian: at(shown, 0.5), shownP90: at(shown, 0.9), shownMost: shown[shown.length - 1],
      expandedMedian: at(expanded, 0.5),
    }));
  }
  await page.close();
});
