-- Run by neovim_test.sh inside `nvim --headless`: neovim's built-in LSP
-- client starts `vorka --lsp` on a source, and what the editor then holds
-- (its diagnostics, a hover, the diagnostics after an edit) is written to
-- the transcript. Any failure ends neovim with status 1.
local out = assert(io.open(os.getenv('TRANSCRIPT'), 'w'))
local function say(text) out:write(text, '\n') end

local function session()
  vim.cmd('edit ' .. vim.fn.fnameescape(os.getenv('SOURCE')))
  local buf = vim.api.nvim_get_current_buf()
  local id = vim.lsp.start_client({
    name = 'vorka',
    cmd = { os.getenv('VORKA'), '--lsp' },
    root_dir = vim.fn.getcwd(),
    init_options = { warnings = true },
  })
  assert(id, 'the client did not start')
  assert(vim.lsp.buf_attach_client(buf, id), 'the client did not attach')

  local function diagnostics(count)
    assert(vim.wait(10000, function() return #vim.diagnostic.get(buf) == count end, 20),
      'expected ' .. count .. ' diagnostics, have ' .. #vim.diagnostic.get(buf))
    local list = vim.diagnostic.get(buf)
    table.sort(list, function(a, b) return a.lnum < b.lnum end)
    for _, d in ipairs(list) do
      say(string.format('  %d:%d-%d %s %s', d.lnum + 1, d.col + 1, d.end_col + 1,
        vim.diagnostic.severity[d.severity], d.message))
    end
  end

  say('diagnostics on opening:')
  diagnostics(2)

  say('hover on line 6, the .WHILE:')
  local params = { textDocument = { uri = vim.uri_from_bufnr(buf) }, position = { line = 5, character = 3 } }
  local replies = vim.lsp.buf_request_sync(buf, 'textDocument/hover', params, 10000)
  local hover = replies and replies[id] and replies[id].result
  assert(hover, 'no hover')
  say(hover.contents.value)

  say('after line 4 is changed to .ELSE:')
  vim.api.nvim_buf_set_lines(buf, 3, 4, false, { '\t.ELSE' })
  diagnostics(1)

  vim.lsp.stop_client(id)
  assert(vim.wait(10000, function() return vim.lsp.get_client_by_id(id) == nil end, 20),
    'the server did not stop')
  say('the server stopped')
end

local ok, problem = pcall(session)
if not ok then say('FAILED: ' .. tostring(problem)) end
out:close()
vim.cmd(ok and 'qall!' or 'cquit 1')
