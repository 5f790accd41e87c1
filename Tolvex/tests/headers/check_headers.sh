#!/usr/bin/env bash
# Compiles each header under FOLDER on its own: a header that leans on what
# an earlier include happened to bring fails here.
#   check_headers.sh COMPILER SOURCE_ROOT FOLDER
set -u
compiler=$1 root=$2 folder=$3
failed=0
while IFS= read -r header; do
  rel=${header#"$root"/}
  if ! out=$(printf '#include "%s"\n' "$rel" | "$compiler" -std=c++20 -fsyntax-only -I"$root" -x c++ - 2>&1); then
    printf '%s does not compile on its own:\n%s\n' "$rel" "$out"
    failed=1
  fi
done < <(find "$root/$folder" -name '*.h' | sort)
exit $failed
