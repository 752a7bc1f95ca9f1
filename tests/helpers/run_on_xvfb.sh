#!/usr/bin/env bash
# Runs a test of a window as on a desk: on a virtual X server of its own (xcb platform), in a
# session bus of its own with the accessibility bus on it, so that Qt's AT-SPI bridge is on and
# what a screen reader would hear reaches the test. Without xvfb-run (package xvfb) it runs on
# the offscreen platform and says so, and without dbus-run-session or the accessibility bus
# launcher (packages dbus, at-spi2-core) without them; in CI, where scripts/install-deps has
# installed all three, neither is allowed.
# Usage: run_on_xvfb.sh EXECUTABLE [ARGUMENT ...]
set -euo pipefail
launcher=/usr/libexec/at-spi-bus-launcher
missing() {
    if [[ -n "${CI:-}" ]]; then
        echo "run_on_xvfb.sh: $1 is not installed" >&2
        exit 1
    fi
    echo "run_on_xvfb.sh: $1 is not installed: running without it" >&2
}

if [[ -z "${VANTELLO_TEST_SESSION:-}" ]]; then
    if command -v dbus-run-session >/dev/null 2>&1 && [[ -x $launcher ]]; then
        VANTELLO_TEST_SESSION=1 exec dbus-run-session -- "$0" "$@"
    fi
    missing "dbus-run-session or $launcher (packages dbus, at-spi2-core)"
else
    "$launcher" --launch-immediately &
    trap 'kill $! 2>/dev/null' EXIT
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
fi

if command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb "$@"
else
    missing "xvfb-run (package xvfb)"
    env QT_QPA_PLATFORM=offscreen "$@"
fi
