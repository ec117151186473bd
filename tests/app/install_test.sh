#!/usr/bin/env bash
# An installed game runs away from the source and build trees, on the data it was installed with.
# Usage: install_test.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1
work=$2
rm -rf "$work"
mkdir -p "$work/data"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
game="$work/prefix/bin/brinefall"
fail() { echo "install test: $*" >&2; exit 1; }

cd "$work"
"$game" --headless --frames 3 --data-dir "$work/data" --trace "$work/trace.jsonl" \
  || fail "the installed game did not run (exit $?)"
grep -q '"ev":"scene".*"name":"menu"' "$work/trace.jsonl" || fail "the installed game did not start in the menu"
[ -f "$work/prefix/share/brinefall/assets/sound/splash.wav" ] || fail "generated sounds were not installed"
[ -f "$work/prefix/share/brinefall/assets/ui/icons.png" ] || fail "generated icons were not installed"
[ ! -e "$work/prefix/share/brinefall/assets/sound.stamp" ] || fail "the build's stamp file was installed"

# The installed copy of the data is the one read: break it and the game must say so.
echo '{' > "$work/prefix/share/brinefall/assets/project.json"
if "$game" --headless --frames 3 --data-dir "$work/data" 2>"$work/err.txt"; then
  fail "the game ran on data other than its installed copy"
fi
grep -q "prefix/share/brinefall/assets/project.json" "$work/err.txt" \
  || fail "the message does not name the installed project file: $(cat "$work/err.txt")"
echo "install test: passed"
