#!/usr/bin/env bash
# The version being built has its own entry at the top of the changelog.
# Usage: changelog_test.sh CHANGELOG VERSION
set -euo pipefail
top=$(grep -m1 '^## ' "$1" || true)
case "$top" in
  "## $2 "* | "## $2") echo "changelog: $top" ;;
  *) echo "FAIL: the changelog's latest entry is '$top', not version $2"; exit 1 ;;
esac
