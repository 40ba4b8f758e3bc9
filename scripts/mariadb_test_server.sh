#!/usr/bin/env bash
# Starts or stops the MariaDB server the tests use: a fresh data directory in
# the temporary folder, listening on a free loopback port only, no system
# service. The state (port, socket, user, password) goes to STATE_DIR/mariadb.env.
#
#   mariadb_test_server.sh start STATE_DIR
#   mariadb_test_server.sh stop STATE_DIR
#
# Without a mariadbd binary, start writes "absent=1" and succeeds, so the
# tests can tell a machine without the server from a server that failed.
set -euo pipefail
action=${1:?start or stop}
state_dir=${2:?state folder}
state=$state_dir/mariadb.env

stop() {
  [ -f "$state" ] || return 0
  # shellcheck disable=SC1090
  . "$state"
  if [ -n "${pid:-}" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  [ -n "${base:-}" ] && [ -d "$base" ] && rm -rf "$base"
  rm -f "$state"
}

if [ "$action" = stop ]; then
  stop
  exit 0
fi

mkdir -p "$state_dir"
stop
server=$(command -v mariadbd || true)
[ -z "$server" ] && [ -x /usr/sbin/mariadbd ] && server=/usr/sbin/mariadbd
if [ -z "$server" ]; then
  echo "absent=1" > "$state"
  echo "mariadbd is not installed; the MariaDB tests have no server"
  exit 0
fi

user_args=()
[ "$(id -u)" -eq 0 ] && user_args=(--user=root)

# One attempt in a fresh folder: the data directory, its own temporary folder
# (the bootstrap and the server name their temporary tables after their
# process, and servers installing at once in a shared /tmp have taken each
# other's), socket, pid file and logs. Returns 1 with the folder removed and
# the state file gone when the server did not come up.
start_once() {
  base=$(mktemp -d "${TMPDIR:-/tmp}/plx-mariadb-XXXXXX")
  mkdir "$base/tmp"
  if ! mariadb-install-db --no-defaults --datadir="$base/data" --tmpdir="$base/tmp" \
      --auth-root-authentication-method=normal --skip-test-db "${user_args[@]}" \
      > "$base/install.log" 2>&1; then
    cat "$base/install.log" >&2
    rm -rf "$base"
    return 1
  fi

  password="plx-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
  cat > "$base/init.sql" <<SQL
CREATE USER 'plx'@'127.0.0.1' IDENTIFIED BY '$password';
CREATE USER 'plx'@'localhost' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO 'plx'@'127.0.0.1';
GRANT ALL PRIVILEGES ON *.* TO 'plx'@'localhost';
SQL

  # The port is free when asked for; another program may take it before the
  # server binds it, which the second attempt mends.
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  # --local-infile=1: the server may ask clients for files, which the driver
  # must refuse.
  "$server" --no-defaults "${user_args[@]}" --datadir="$base/data" --tmpdir="$base/tmp" \
    --socket="$base/mysqld.sock" --port="$port" --bind-address=127.0.0.1 \
    --pid-file="$base/mysqld.pid" --log-error="$base/error.log" --init-file="$base/init.sql" \
    --skip-log-bin --innodb-buffer-pool-size=128M --innodb-log-file-size=64M \
    --innodb-flush-log-at-trx-commit=0 \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
    --local-infile=1 \
    > /dev/null 2>&1 &
  pid=$!
  {
    echo "pid=$pid"
    echo "base=$base"
    echo "port=$port"
    echo "socket=$base/mysqld.sock"
    echo "user=plx"
    echo "password=$password"
  } > "$state"

  # A minute: a loaded machine may take long over its first start.
  for _ in $(seq 1 600); do
    if grep -q "ready for connections" "$base/error.log" 2>/dev/null; then
      echo "MariaDB test server on 127.0.0.1:$port (pid $pid)"
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  echo "The MariaDB test server did not start:" >&2
  cat "$base/error.log" >&2 || true
  stop
  return 1
}

# A start that failed for a passing reason (a port taken meanwhile, a
# machine short of memory for a moment) is tried once more from scratch.
start_once && exit 0
echo "Trying once more in a fresh folder" >&2
start_once
