# Sourced by the release tests that run a table of cases. Each entry of the
# array `cases` is "NAME | LINE ENDS | NAME GIVEN TO VORKA | FUNCTION"; the
# test defines check_case NAME ENDS VORKA_NAME FUNCTION, which calls fail on
# what is wrong. run_cases LABEL runs them all, prints "ok NAME" or the
# failures, and a summary line, and returns 1 when any case failed.
failed=0 passed=0
fail() { echo "FAIL $case_name: $*"; case_ok=0; }

run_cases() { # LABEL
  local entry ends vname fn
  for entry in "${cases[@]}"; do
    IFS='|' read -r case_name ends vname fn <<<"$entry"
    case_name=$(echo $case_name) ends=$(echo $ends) fn=$(echo $fn)
    vname=$(sed 's/^ *//; s/ *$//' <<<"$vname")
    case_ok=1
    check_case "$case_name" "$ends" "$vname" "$fn"
    if [ $case_ok = 1 ]; then echo "ok   $case_name"; passed=$((passed + 1)); else failed=$((failed + 1)); fi
  done
  echo "$1: $passed of ${#cases[@]} cases right, $failed wrong"
  [ $failed -eq 0 ]
}
