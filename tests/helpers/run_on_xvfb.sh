#!/usr/bin/env bash
# Runs a test of a window on a virtual X server of its own, on the xcb platform as on a desk.
# Without xvfb-run (package xvfb) it runs on the offscreen platform and says so, but never in CI,
# where scripts/install-deps has installed it.
# Usage: run_on_xvfb.sh EXECUTABLE [ARGUMENT ...]
set -euo pipefail
if command -v xvfb-run >/dev/null 2>&1; then
    exec xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb "$@"
fi
if [[ -n "${CI:-}" ]]; then
    echo "run_on_xvfb.sh: xvfb-run is not installed (package xvfb)" >&2
    exit 1
fi
echo "run_on_xvfb.sh: xvfb-run is not installed (package xvfb): running offscreen" >&2
exec env QT_QPA_PLATFORM=offscreen "$@"
