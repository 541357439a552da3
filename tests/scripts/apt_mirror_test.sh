#!/usr/bin/env bash
# scripts/apt-mirror against apt configurations in both forms, and the tree against package
# registry addresses written into it. Usage: apt_mirror_test.sh <source tree>
set -uo pipefail
tree="$1"
script="$tree/scripts/apt-mirror"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# expect <name> <suite> <expected output, empty for none>; the configuration is in $work/<name>.
expect() {
  local got status
  got="$(APT_ETC="$work/$1" "$script" "$2" 2>&1)"
  status=$?
  if [ -z "$3" ] && [ $status -eq 0 ]; then
    echo "FAIL $1: expected no mirror, got '$got'"
    failures=$((failures + 1))
  elif [ -n "$3" ] && [ "$got" != "$3" ]; then
    echo "FAIL $1: expected '$3', got '$got' (exit $status)"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}
conf() { mkdir -p "$work/$1/sources.list.d"; }

conf one_line
cat >"$work/one_line/sources.list" <<'EOF'
# deb http://commented.example/debian bookworm main
deb-src http://src.example/debian bookworm main
deb http://security.example/debian-security bookworm-security main
deb [arch=amd64 signed-by=/usr/share/keyrings/k.gpg] http://mirror.example/debian/ bookworm main contrib
EOF
expect one_line bookworm "http://mirror.example/debian"

conf deb822
cat >"$work/deb822/sources.list.d/debian.sources" <<'EOF'
Types: deb
# a comment inside the stanza
URIs: http://security.example/debian-security
Suites: bookworm-security
Components: main

Types: deb-src
URIs: http://src.example/debian
Suites: bookworm

Types: deb
URIs: http://off.example/debian
Suites: bookworm
Enabled: no

Types: deb deb-src
URIs: http://first.example/debian
 http://second.example/debian
Suites: bookworm bookworm-updates
Components: main
EOF
expect deb822 bookworm "http://first.example/debian"

# Only *.list and *.sources count; sources.list comes first.
conf order
echo "deb http://ignored.example/debian bookworm main" >"$work/order/sources.list.d/x.sources.disabled"
echo "deb http://list.example/debian bookworm main" >"$work/order/sources.list.d/extra.list"
printf 'Types: deb\nURIs: http://later.example/debian\nSuites: bookworm\n' >"$work/order/sources.list.d/z.sources"
expect order bookworm "http://list.example/debian"

# An updates suite stands in for the suite; security and other suites do not.
conf updates
echo "deb http://security.example/debian-security bookworm-security main" >"$work/updates/sources.list"
echo "deb http://upd.example/debian bookworm-updates main" >"$work/updates/sources.list.d/u.list"
expect updates bookworm "http://upd.example/debian"

conf none
echo "deb http://trixie.example/debian trixie main" >"$work/none/sources.list"
echo "deb http://security.example/debian-security bookworm-security main" >>"$work/none/sources.list"
expect none bookworm ""
mkdir -p "$work/empty"
expect empty bookworm ""

# No registry address is written into the tree: scripts take them from the machine.
hosts="deb[.]debian[.]org|ftp[.]debian[.]org|security[.]debian[.]org|archive[.]ubuntu[.]com|security[.]ubuntu[.]com"
hosts="$hosts|pypi[.]org|registry[.]npmjs[.]org|proxy[.]golang[.]org|crates[.]io|repo[.]maven[.]apache[.]org"
found="$(grep -rInE "$hosts" "$tree" --exclude-dir=.git --exclude-dir='build*' 2>/dev/null)"
if [ -n "$found" ]; then
  echo "FAIL registry addresses in the tree:"
  echo "$found"
  failures=$((failures + 1))
else
  echo "ok   no registry address in the tree"
fi

[ $failures -eq 0 ]
