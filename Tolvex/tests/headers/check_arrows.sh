#!/usr/bin/env bash
# Fails on an include of the engine that points up: each area may include
# only itself and the areas on lower levels (the design's arrow order, with
# codes/ below frame/; of the areas the design puts side by side, the store
# stands above the model and the model above validation/).
#   check_arrows.sh SOURCE_ROOT
set -u
root=$1
declare -A level=(
  [automation]=0
  [tasks]=1
  [security]=2
  [read]=3 [write]=3
  [AssignElements]=4
  [model]=5
  [validation]=6
  [ImpGuideMgr]=7 [TempStorage]=7
  [frame]=8
  [codes]=9
  [interface]=9
)
failed=0
for dir in "$root"/Tolvex/*/; do
  area=$(basename "$dir")
  case $area in tests | bench | fuzz | tools) continue ;; esac
  if [[ -z ${level[$area]+x} ]]; then
    printf 'Tolvex/%s/ has no place in the arrow order\n' "$area"
    failed=1
    continue
  fi
  while IFS=: read -r file line text; do
    target=${text#*\"Tolvex/}
    target=${target%%/*}
    [[ $target == "$area" ]] && continue
    if [[ -z ${level[$target]+x} ]]; then
      printf '%s:%s includes Tolvex/%s/, which has no place in the arrow order\n' "${file#"$root"/}" "$line" "$target"
      failed=1
    elif ((level[$target] <= level[$area])); then
      printf '%s:%s: %s/ may not include %s/\n' "${file#"$root"/}" "$line" "$area" "$target"
      failed=1
    fi
  done < <(grep -rn --include='*.h' --include='*.cpp' -E '^#include "Tolvex/[A-Za-z_]+/' "$dir")
done
exit $failed
