#!/usr/bin/python3
"""CommitChanges against GetLatestChanges of a 40 MB local repository: the
real daemon of a release build in local mode, its server database a SQLite
file beside it (or the MariaDB test server whose state file PLX_MARIADB_STATE
names, as tests/platform/db/mariadb_server.h writes it). Prints the median of
RUNS calls of each (default 3, after one of each to warm up), their ratio and
whether the upload is within twice the download.

Manual, bounded (a minute or two):
    python3 bench/service/repository_copy_bench.py [BUILD-DIR]   (default build/)
SIZE_MB sets the repository's size (default 40).
"""

import os
import sqlite3
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "service", "host"))
import daemon  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
RUNS = int(os.environ.get("RUNS", "3"))
SIZE_MB = int(os.environ.get("SIZE_MB", "40"))
ADMIN = ("admin", daemon.ADMIN_PASSWORD)


def server_settings(folder):
    state = os.environ.get("PLX_MARIADB_STATE")
    if not state:
        return {"DbType": "SQLite", "Database": os.path.join(folder, "server.sqlite")}, None
    import pymysql
    login = daemon.mariadb_login(state)
    name = "plx_copy_bench_%d" % os.getpid()
    with pymysql.connect(**login) as admin:
        admin.cursor().execute("CREATE DATABASE `%s`" % name)

    def drop():
        with pymysql.connect(**login) as admin:
            admin.cursor().execute("DROP DATABASE `%s`" % name)
    return {"DbType": "MySql", "Server": "127.0.0.1", "Database": name,
            "Username": login["user"], "Port": str(login["port"]),
            "Password": login["password"]}, drop


def timed(call):
    started = time.monotonic()
    call(*ADMIN)
    return time.monotonic() - started


def main():
    program = os.path.join(BUILD, "service", "Pellandrix2Services")
    d = daemon.Daemon(program, start=False, settings={"Mode": "0"})
    drop = None
    try:
        xpn, drop = server_settings(d.folder)
        d.write_xpn(xpn)
        local = os.path.join(d.folder, "Pellandrix.spn")
        daemon.make_local_repository(program, local)
        with sqlite3.connect(local) as db:
            db.execute("CREATE TABLE Big (Data BLOB)")
            db.executemany("INSERT INTO Big VALUES (randomblob(?))",
                           [(1024 * 1024,)] * SIZE_MB)
        db.close()
        size = os.path.getsize(local)
        d.start()
        service = daemon.zeep_client(d).service
        service.CommitChanges(*ADMIN)
        service.GetLatestChanges(*ADMIN)
        commit = statistics.median(timed(service.CommitChanges) for _ in range(RUNS))
        latest = statistics.median(timed(service.GetLatestChanges) for _ in range(RUNS))
        print("repository %.1f MB, server %s, median of %d" % (size / 1e6, xpn["DbType"], RUNS))
        print("  CommitChanges     %7.2f s" % commit)
        print("  GetLatestChanges  %7.2f s" % latest)
        ratio = commit / latest
        print("  ratio %.2f: the upload is %s twice the download"
              % (ratio, "within" if ratio <= 2 else "NOT within"))
    finally:
        d.close()
        if drop:
            drop()


if __name__ == "__main__":
    main()
