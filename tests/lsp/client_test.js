// vorka --lsp driven by vscode-jsonrpc, the JSON-RPC library VS Code's
// language client is built on: a real client's framing and message handling
// against the server process, over its standard input and output.
// Usage: VORKA=path node --test client_test.js
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const rpc = require('vscode-jsonrpc/node');

const vorka = process.env.VORKA;
const limitAddressSpace = process.env.VORKA_SANITIZED !== '1';
const uri = 'file:///work/t.A';

// The server as a child: at most 60 s, 1 GiB of address space (not under a
// sanitizer, which reserves far more) and 16 MiB of output.
function startServer() {
  const limit = limitAddressSpace ? 'ulimit -S -v 1048576 && ' : '';
  const child = spawn('/bin/sh', ['-c', `${limit}exec "$0" --lsp`, vorka], {
    stdio: ['pipe', 'pipe', 'pipe'],
    timeout: 60000,
  });
  child.stderrText = '';
  child.stderr.on('data', (d) => { child.stderrText += d; });
  child.outputBytes = 0;
  child.stdout.on('data', (d) => {
    child.outputBytes += d.length;
    if (child.outputBytes > 16 << 20) child.kill('SIGKILL');
  });
  child.ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return child;
}

function connect(child) {
  const connection = rpc.createMessageConnection(
    new rpc.StreamMessageReader(child.stdout), new rpc.StreamMessageWriter(child.stdin));
  const diagnostics = [];  // every publishDiagnostics, in order
  const waiting = [];
  connection.onNotification('textDocument/publishDiagnostics', (params) => {
    diagnostics.push(params);
    for (const w of waiting.splice(0)) w();
  });
  connection.listen();
  // The diagnostics of a version, once they come.
  connection.diagnosticsOf = async (version) => {
    for (;;) {
      const found = diagnostics.find((d) => d.version === version);
      if (found) return found;
      await new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`no diagnostics for version ${version}`)), 10000);
        waiting.push(() => { clearTimeout(timer); resolve(); });
      });
    }
  };
  return connection;
}

const range = (l1, c1, l2, c2) => ({ start: { line: l1, character: c1 }, end: { line: l2, character: c2 } });

// Lines from 0: a .WEND that closes no loop while the .IF of line 1 is open;
// CR LF line ends, as a Windows editor keeps them; a warning on line 6.
const source = [
  '; \u{1D11E} structures',
  '\t.IF <cmp ax,1>,E',
  '\tmov ax,2',
  '\t.WEND',
  '\t.ENDIF',
  '\t.WHILE <cmp cx,0>,NE',
  '\t.IF ax == 1',
  '\t.BREAK',
  '\t.ENDIF',
  '\t.WEND',
  '',
].join('\r\n');

test('a session: diagnostics, hover, navigation and changes', async () => {
  const child = startServer();
  const connection = connect(child);
  const init = await connection.sendRequest('initialize', {
    processId: process.pid, rootUri: null,
    capabilities: { general: { positionEncodings: ['utf-16'] } },
    initializationOptions: { warnings: true },
  });
  assert.equal(init.capabilities.positionEncoding, 'utf-16');
  assert.equal(init.capabilities.textDocumentSync.change, 2);
  assert.equal(init.serverInfo.name, 'vorka');
  await connection.sendNotification('initialized', {});

  await connection.sendNotification('textDocument/didOpen', {
    textDocument: { uri, languageId: 'vorka', version: 1, text: source },
  });
  let d = await connection.diagnosticsOf(1);
  assert.equal(d.uri, uri);
  const problem = d.diagnostics.find((x) => x.severity === 1);
  assert.deepEqual(problem.range, range(3, 1, 3, 6));
  assert.match(problem.message, /^\.WEND w\/ no \.LOOP open: the \.IF at line 2 is still open/);
  assert.equal(problem.relatedInformation[0].location.uri, uri);
  assert.equal(problem.relatedInformation[0].location.range.start.line, 1);
  const warning = d.diagnostics.find((x) => x.severity === 2);
  assert.equal(warning.range.start.line, 6);
  assert.match(warning.message, /==/);

  const hover = await connection.sendRequest('textDocument/hover', {
    textDocument: { uri }, position: { line: 5, character: 3 },
  });
  assert.equal(hover.contents.kind, 'markdown');
  assert.match(hover.contents.value, /^```asm\n;\t\.WHILE <cmp cx,0>,NE\n\t_b\d+:\n\tcmp cx,0\n\tje\t_e\d+\n```$/);

  const target = await connection.sendRequest('textDocument/definition', {
    textDocument: { uri }, position: { line: 7, character: 2 },
  });
  assert.deepEqual(target, { uri, range: range(9, 1, 9, 6) });
  const lit = await connection.sendRequest('textDocument/documentHighlight', {
    textDocument: { uri }, position: { line: 9, character: 1 },
  });
  assert.deepEqual(lit.map((h) => h.range.start.line), [5, 7, 9]);
  const symbols = await connection.sendRequest('textDocument/documentSymbol', { textDocument: { uri } });
  assert.deepEqual(symbols.map((s) => s.name), ['.IF <cmp ax,1>,E', '.WHILE <cmp cx,0>,NE']);
  assert.deepEqual(symbols[1].children.map((s) => s.name), ['.IF ax == 1']);
  const folds = await connection.sendRequest('textDocument/foldingRange', { textDocument: { uri } });
  assert.ok(folds.some((f) => f.startLine === 5 && f.endLine === 8));

  // Typing: the stray .WEND becomes .ELSE, in one incremental change.
  await connection.sendNotification('textDocument/didChange', {
    textDocument: { uri, version: 2 },
    contentChanges: [{ range: range(3, 2, 3, 6), text: 'ELSE' }],
  });
  d = await connection.diagnosticsOf(2);
  assert.deepEqual(d.diagnostics.map((x) => x.severity), [2]);

  // The warning's quick fix, applied as an editor applies it, leaves no mark.
  const actions = await connection.sendRequest('textDocument/codeAction', {
    textDocument: { uri }, range: d.diagnostics[0].range, context: { diagnostics: d.diagnostics },
  });
  assert.equal(actions.length, 1);
  assert.equal(actions[0].kind, 'quickfix');
  const [edit] = actions[0].edit.changes[uri];
  assert.deepEqual(edit, { range: range(6, 5, 6, 12), newText: '<cmp ax,1>,E' });
  await connection.sendNotification('textDocument/didChange', {
    textDocument: { uri, version: 3 }, contentChanges: [{ range: edit.range, text: edit.newText }],
  });
  d = await connection.diagnosticsOf(3);
  assert.deepEqual(d.diagnostics, []);

  await assert.rejects(connection.sendRequest('textDocument/completion', {
    textDocument: { uri }, position: { line: 0, character: 0 },
  }), (e) => e.code === rpc.ErrorCodes.MethodNotFound);
  assert.equal(await connection.sendRequest('textDocument/hover', {
    textDocument: { uri: 'file:///nowhere.A' }, position: { line: 0, character: 0 },
  }), null);

  await connection.sendRequest('shutdown');
  await connection.sendNotification('exit');
  const end = await child.ended;
  connection.dispose();
  assert.deepEqual(end, { code: 0, signal: null });
  assert.equal(child.stderrText, '');
});

// Raw bytes, as a broken client might send them, and what comes back.
async function rawSession(bytes) {
  const child = startServer();
  let out = Buffer.alloc(0);
  child.stdout.on('data', (d) => { out = Buffer.concat([out, d]); });
  child.stdin.end(Buffer.from(bytes, 'latin1'));
  const end = await child.ended;
  const messages = [];
  let text = out.toString('latin1');
  for (;;) {
    const m = /^Content-Length: (\d+)\r\n\r\n/.exec(text);
    if (!m) break;
    const start = m[0].length;
    messages.push(JSON.parse(Buffer.from(text.slice(start, start + Number(m[1])), 'latin1').toString('utf8')));
    text = text.slice(start + Number(m[1]));
  }
  assert.equal(text, '', 'nothing but framed messages on standard output');
  return { end, messages };
}

const frame = (body) => `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;

test('malformed frames and bodies get errors and the server goes on', async () => {
  const { end, messages } = await rawSession(
    frame('{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}}') +
    'Content-Length: nine\r\n\r\n' +
    frame('{not json') +
    frame('"a string"') +
    frame('{"jsonrpc":"2.0","id":2,"method":"shutdown"}') +
    frame('{"jsonrpc":"2.0","method":"exit"}'));
  assert.deepEqual(end, { code: 0, signal: null });
  assert.deepEqual(messages.map((m) => m.error ? m.error.code : 'ok'), ['ok', -32700, -32700, -32600, 'ok']);
});

test('exit without shutdown ends with 1, and so does the end of the input', async () => {
  const init = frame('{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}}');
  assert.equal((await rawSession(init + frame('{"jsonrpc":"2.0","method":"exit"}'))).end.code, 1);
  assert.equal((await rawSession(init)).end.code, 1);
});
