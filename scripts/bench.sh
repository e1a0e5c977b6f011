#!/usr/bin/env bash
# Builds and runs the performance benchmarks one after another, each under a private display
# (scripts/testenv.sh), then prints one table: every figure with its pair from the same run
# and the bar it is held to. The benchmarks' whole output stays in build/bench-logs/.
# Figures are only comparable on a quiet machine: nothing else should run meanwhile.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh >/dev/null
bash scripts/build.sh >/dev/null
logs=build/bench-logs
mkdir -p "$logs"
run() {
  local name=$1
  shift
  echo "bench.sh: running $name ..." >&2
  if ! bash scripts/testenv.sh "$@" >"$logs/$name.txt" 2>"$logs/$name.err"; then
    echo "bench.sh: $name failed; see $logs/$name.err" >&2
  fi
}
run startup build/bench/startup/bench_startup 9
run gameopen build/bench/hall/bench_gameopen
run tabs build/bench/hall/bench_tabs
run child build/bench/child/bench_child

# "value NAME TEXT": the first number after TEXT on the line of NAME's output that starts with it.
value() {
  awk -v p="$2" 'index($0, p) == 1 { s = substr($0, length(p) + 1)
    if (match(s, /-?[0-9]+(\.[0-9]+)?/)) { print substr(s, RSTART, RLENGTH); exit } }' "$logs/$1.txt"
}
# "after NAME TEXT": the number after the last ": " of that line (for lines with a count in them).
after() { grep -F -- "$2" "$logs/$1.txt" | head -n 1 | sed 's/.*: //' | grep -o -E '[0-9]+(\.[0-9]+)?' | head -n 1 || true; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || b == 0) print "-"; else printf "%.2f", a / b }'; }

bare=$(value startup "start to first paint, bare Qt Widgets window:")
login=$(value startup "start to first paint, client login window, first start:")
remembered=$(value startup "start to first paint, client login window, remembered password:")
painted=$(grep -F "at the login window's first paint, login window, first start:" "$logs/startup.txt" | sed 's/.*: //')
cold=$(after gameopen "cold click to first title")
primed=$(after gameopen "warm (spare ready for the game closed last)")
warm=$(after gameopen "warm (spare ready for any game)")
spare=$(after gameopen "idle spare PSS (tree of the spare host), any game")
primedspare=$(after gameopen "idle spare PSS (tree of the spare host), ready for a game")
pertab=$(value tabs "PSS MiB per extra tab:")
fps=$(value tabs "visible game fps, 2 games in background tabs:")
background=$(value tabs "background page hosts CPU % of a core, both together:")
roundtrip=$(value child "message round trip: median")

printf '\n| Measure | Figure | Paired with | Ratio | Bar |\n|---|---|---|---|---|\n'
printf '| Start to login window painted (first start) | %s ms | bare Qt Widgets window %s ms | %s | ratio <= 2.5 |\n' \
  "${login:--}" "${bare:--}" "$(ratio "$login" "$bare")"
printf '| Start to login window painted (remembered password) | %s ms | bare Qt Widgets window %s ms | %s | ratio <= 2.5 |\n' \
  "${remembered:--}" "${bare:--}" "$(ratio "$remembered" "$bare")"
printf '| At the login window'"'"'s first paint | %s | | | webengine=0 helpers=0 |\n' "${painted:--}"
printf '| "开始游戏" to first title, spare ready for the game closed last | %s ms | cold %s ms | %s | ratio <= 0.3 |\n' \
  "${primed:--}" "${cold:--}" "$(ratio "$primed" "$cold")"
printf '| "开始游戏" to first title, spare ready for any game | %s ms | cold %s ms | %s | ratio <= 0.3 |\n' \
  "${warm:--}" "${cold:--}" "$(ratio "$warm" "$cold")"
printf '| Idle spare page host (PSS of its tree), any game / ready for a game | %s / %s MiB | | | printed |\n' \
  "${spare:--}" "${primedspare:--}"
printf '| PSS per further game tab (seeded games) | %s MiB | | | <= 40 MiB |\n' "${pertab:--}"
printf '| Visible game, 2 games in background tabs | %s fps | | | >= 50 fps |\n' "${fps:--}"
printf '| Background page hosts while hidden | %s %% of a core | | | < 2 %% |\n' "${background:--}"
printf '| Hall <-> page host message round trip | %s us (median) | | | <= 200 us |\n' "${roundtrip:--}"
