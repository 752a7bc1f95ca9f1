#!/usr/bin/env bash
# Runs the cases of a QtTest executable in N processes at once and passes when every process
# passes. The end-to-end tests spend most of their time waiting out the printers' fixed pauses,
# which cost no CPU and so can run side by side. The cases are the executable's own list
# (-datatags: each row of a data-driven function, each function without data), dealt out in turn,
# so no case is left out; each process runs initTestCase and cleanupTestCase itself. The
# processes' outputs follow one another, in full.
# Usage: run_shards.sh N EXECUTABLE
set -uo pipefail
shards=$1
exe=$2

# "-datatags" prints "Class function" or "Class function tag", the tag possibly with blanks.
cases=()
while read -r _class function tag; do
    cases+=("$function${tag:+:$tag}")
done < <("$exe" -datatags)
if ((${#cases[@]} == 0)); then
    echo "run_shards.sh: $exe lists no cases" >&2
    exit 1
fi

logs=$(mktemp -d)
pids=()
# However this ends (CTest's timeout included), the processes end with it.
trap 'kill "${pids[@]}" 2>/dev/null; rm -rf "$logs"' EXIT
trap 'exit 143' TERM INT
for ((s = 0; s < shards && s < ${#cases[@]}; s++)); do
    part=()
    for ((i = s; i < ${#cases[@]}; i += shards)); do
        part+=("${cases[i]}")
    done
    "$exe" "${part[@]}" >"$logs/$s" 2>&1 &
    pids+=($!)
done
status=0
for ((s = 0; s < ${#pids[@]}; s++)); do
    wait "${pids[s]}" || status=1
    cat "$logs/$s"
done
exit "$status"
