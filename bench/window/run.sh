#!/usr/bin/env bash
# Filling the window's list with 100,000 rows and painting it, against ReadPlaylist over the
# same 100,000-entry playlist, in one run on Qt's offscreen platform. $1: the Release build.
set -euo pipefail
build=$(cd "${1:?Release build folder}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen "$build/bench/window/bench_window" "$work"
