#!/usr/bin/env bash
# Fails when a source file includes a folder its layer may not depend on.
# Layers depend only downward:
#   net/types     on nothing of ours
#   net/platform  on net/types
#   net/wire      on net/types
#   net/link      on net/types, net/platform and net/wire
#   host/         on net/
#   app/          on host/ and net/
#   tools/, tests/ and bench/ on anything.
# Each file may include its own folder. Only quoted includes of our own
# top-level folders are checked.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

allowed() { # the include prefixes a file's folder may use
  case "$1" in
    net/types/*) echo "net/types/" ;;
    net/platform/*) echo "net/platform/ net/types/" ;;
    net/wire/*) echo "net/wire/ net/types/" ;;
    net/link/*) echo "net/link/ net/types/ net/platform/ net/wire/" ;;
    host/*) echo "host/ net/" ;;
    app/*) echo "app/ host/ net/" ;;
    *) echo "" ;;
  esac
}

violations=0
while IFS= read -r file; do
  prefixes=$(allowed "$file")
  [[ -n "$prefixes" ]] || continue
  while IFS=: read -r line target; do
    ok=0
    for prefix in $prefixes; do
      [[ "$target" == "$prefix"* ]] && { ok=1; break; }
    done
    if [[ $ok -eq 0 ]]; then
      echo "$file:$line: includes \"$target\", which its layer may not use"
      violations=$((violations + 1))
    fi
  done < <(awk '/^[ \t]*#[ \t]*include[ \t]*"(net|host|app|tools|tests|bench)\// {
                 target = $0; sub(/^[^"]*"/, "", target); sub(/".*$/, "", target); print FNR ":" target }' "$file")
done < <(git ls-files --cached --others --exclude-standard -- 'net/*' 'host/*' 'app/*' \
           | grep -E '\.(h|hpp|cpp|cc)$' || true)

if [[ $violations -ne 0 ]]; then
  echo "$violations include(s) break the layering"
  exit 1
fi
echo "Layering holds."
