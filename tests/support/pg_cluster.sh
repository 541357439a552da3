#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests: `start STATE` makes one in a new temporary folder
# (initdb as an unprivileged user when run as root, as the server refuses root), listening only on
# a Unix socket in that folder, and writes the folder into the file STATE; `stop STATE` stops it
# and removes the folder. Without the server's programs, STATE says why the tests are skipped,
# except in CI, where they must run.
set -euo pipefail
action="$1"
state="$2"
bin="${ZENTARO_PG_BIN:-/usr/lib/postgresql/15/bin}"

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u nobody -- "$@"
  else
    "$@"
  fi
}

stop_cluster() {
  [ -f "$state" ] || return 0
  dir="$(cat "$state")"
  rm -f "$state"
  case "$dir" in
    skip:*) return 0 ;;
  esac
  if [ -d "$dir/data" ]; then
    as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}

case "$action" in
  start)
    stop_cluster
    if [ ! -x "$bin/initdb" ] || [ ! -x "$bin/pg_ctl" ]; then
      if [ "${CI:-}" = "true" ]; then
        echo "pg_cluster: the PostgreSQL server's programs are missing in $bin (scripts/install-deps installs them)" >&2
        exit 1
      fi
      echo "skip:the PostgreSQL server's programs are missing in $bin (scripts/install-deps installs them)" >"$state"
      exit 0
    fi
    dir="$(mktemp -d /tmp/zentaro-pg.XXXXXX)"
    if [ "$(id -u)" -eq 0 ]; then chown nobody "$dir"; fi
    chmod 0700 "$dir"
    as_owner "$bin/initdb" -D "$dir/data" -U zentaro --auth=trust -E UTF8 --locale=C >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; rm -rf "$dir"; exit 1; }
    # No TCP at all; the socket only in the folder; small and quick for a test run.
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-c listen_addresses= -c unix_socket_directories=$dir -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=60 -c shared_buffers=32MB" \
      start >/dev/null || { cat "$dir/server.log" >&2; rm -rf "$dir"; exit 1; }
    # The tests, run as root, reach the socket in the folder.
    chmod 0711 "$dir"
    echo "$dir" >"$state"
    ;;
  stop)
    stop_cluster
    ;;
  *)
    echo "usage: $0 start|stop STATE" >&2
    exit 2
    ;;
esac
