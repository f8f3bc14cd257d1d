#!/usr/bin/env bash
# Every include of vorka's own headers points down the layers:
#   text/    includes text/ only
#   scan/    includes text/ and scan/
#   expand/  includes text/, scan/ and expand/
#   driver/  is on top; only driver/ itself, the tool entries beside it
#            (wasm/) and tests include it.
#   lsp/     beside driver/ on the same engine: text/, scan/, expand/ and
#            lsp/; only the main program (driver/main.cc) and tests include it.
# and text/sink.* includes nothing of text/write_behind.*.
# Tests (*_test.cc, tests/, fuzz/, bench/) may include anything.
# Usage: layers_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
allowed() {
  case $1 in
    text) echo "text" ;;
    scan) echo "text scan" ;;
    expand) echo "text scan expand" ;;
    driver) echo "text scan expand driver" ;;
    lsp) echo "text scan expand lsp" ;;
    main) echo "text scan expand driver lsp" ;;
    wasm) echo "text scan expand driver wasm" ;;
  esac
}
bad=0
checked=0
for layer in text scan expand driver lsp wasm; do
  for file in "$layer"/*.h "$layer"/*.cc; do
    [ -e "$file" ] || continue
    case $file in *_test.cc) continue ;; esac
    rules=$layer
    [ "$file" = driver/main.cc ] && rules=main
    while IFS= read -r line; do
      target=${line#*\"}
      target=${target%%/*}
      checked=$((checked + 1))
      ok=0
      for a in $(allowed "$rules"); do [ "$target" = "$a" ] && ok=1; done
      if [ $ok = 0 ]; then
        echo "$file includes \"${line#*\"}: $file may include only $(allowed "$rules")"
        bad=1
      fi
    done < <(grep -E '^#include "[a-z_]+/' "$file" || true)
  done
done
# The byte layer has no circle: the sink knows its writer thread only
# through the interface it owns (SinkWriter).
if grep -nE '^#include "text/write_behind\.h"' text/sink.h text/sink.cc; then
  echo "text/sink.* includes the writer thread: it must know it only as a SinkWriter"
  bad=1
fi
[ $checked -gt 0 ] || { echo "no includes found under $1"; exit 1; }
[ $bad = 0 ] && echo "layers: $checked includes point down"
exit $bad
