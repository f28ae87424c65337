#!/usr/bin/env bash
# Builds the Debian package and an install tree, and runs the installed program from each:
# its version, a report, the help file found from its data directory, and its manual page.
set -euo pipefail
cd "$(dirname "$0")/.."
# A build directory configured for the prefix /usr may be given (the test run passes its own).
build=${1:-build-pkg}
if [ $# -eq 0 ]; then
  cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DVARNOK_BUILD_TESTS=OFF >/dev/null
fi
cmake --build $build
rm -f $build/varnok_*.deb
(cd $build && cpack -G DEB >/dev/null)
deb=$(ls $build/varnok_*.deb | head -n 1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "package test: $*" >&2; exit 1; }
expect_report() { # the installed binary prints the worked table's sensitivity line
  "$1" --table 20 10 5 65 --item 1 | grep -qx ' Sensitivity : 0.8000     (0.5881,0.9233)' ||
    fail "$1 --table gives the wrong report"
}

# The package's contents, unpacked into a temporary root.
dpkg-deb -x "$deb" "$work/root"
for f in usr/bin/varnok usr/bin/varnok-plot usr/share/varnok/vrnHELP.HLP usr/share/man/man1/varnok.1; do
  [ -f "$work/root/$f" ] || fail "$f is missing from $deb"
done
"$work/root/usr/bin/varnok" --version | grep -q '^varnok ' || fail "--version from the package"
expect_report "$work/root/usr/bin/varnok"

# cmake --install into a prefix of its own.
cmake --install $build --prefix "$work/prefix" >/dev/null
expect_report "$work/prefix/bin/varnok"
# Pictures are drawn by varnok-plot, installed beside varnok.
"$work/prefix/bin/varnok" --table 20 10 5 65 --plot fagan --pretest 0.3 -o "$work/fagan.svg" &&
  [ -s "$work/fagan.svg" ] || fail "the installed program draws no picture"
man -l "$work/prefix/share/man/man1/varnok.1" 2>/dev/null | grep -q 'fourfold table' ||
  fail "the manual page does not open"
# That prefix is not the one compiled in: run from another directory, the program still finds the
# help file in share/varnok beside its bin/, and F1 shows it.
mkdir -p "$work/elsewhere"
(cd "$work/elsewhere" && PATH=/usr/bin:/bin "$work/prefix/bin/varnok" --help) |
  grep -qF "From here it is $work/prefix/share/varnok/vrnHELP.HLP" ||
  fail "the program installed under another prefix does not find its help file"
if command -v tmux >/dev/null; then
  session=varnok-package-$$
  tmux -L "$session" new-session -d -x 80 -y 25 -c "$work/elsewhere" \
    "PATH=/usr/bin:/bin TERM=xterm '$work/prefix/bin/varnok'; sleep 5"
  trap 'tmux -L "$session" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
  shown() { # waits up to five seconds for the text on the screen
    for _ in $(seq 50); do
      tmux -L "$session" capture-pane -p | grep -qF "$1" && return 0
      sleep 0.1
    done
    return 1
  }
  shown 'Press Ctrl-Enter for calculations menu' || fail "the moved program shows no screen"
  tmux -L "$session" send-keys F1
  shown 'Entering the table' || fail "F1 shows no help in the moved program"
  tmux -L "$session" kill-server 2>/dev/null || true
fi

# Where it is safe (CI, as root, no varnok installed), install the package into the system and
# check that the program finds its help from anywhere.
if [ "${CI:-}" = "true" ] && [ "$(id -u)" -eq 0 ] && ! dpkg -s varnok >/dev/null 2>&1; then
  dpkg -i "$deb" >/dev/null
  trap 'dpkg -r varnok >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
  (cd "$work" && PATH=/usr/bin:/bin varnok --help) | grep -q 'From here it is /usr/share/varnok/vrnHELP.HLP' ||
    fail "the installed program does not find its help file"
  expect_report varnok
  man -w varnok >/dev/null 2>&1 || fail "man varnok finds no page"
fi
echo "package test: $deb installs and runs"
