#!/usr/bin/env bash
# Installs every Debian 12 package the project builds, tests or benchmarks with.
# Does nothing when they are all present.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config
  # The format check of the C++ sources (Debian 12's clang-format, version 14).
  clang-format
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libicu-dev libsqlite3-dev sqlite3 libssl-dev
  libcairo2-dev libfontconfig-dev libfreetype-dev libpng-dev fontconfig fonts-dejavu-core
  libpango1.0-dev libjpeg62-turbo-dev
  # The faces that stand in for Tahoma and Arial Narrow in reports (DejaVu
  # Sans, Liberation Sans Narrow).
  fonts-liberation
  # A face with the Chinese, Japanese and Korean characters that those lack,
  # which fontconfig falls back to in charts, reports and the browser
  # (Droid Sans Fallback: 2 MB, where the Noto CJK faces take 57 MB).
  fonts-droid-fallback
  libpugixml-dev libmariadb-dev unixodbc-dev odbcinst tdsodbc
  # The spreadsheet export (zip archives).
  libzip-dev
  python3 lua5.4 liblua5.4-dev
  # Pictures are checked, and the cube icons drawn, with Pillow on Debian's python3.
  python3-pil
  # Test servers and drivers: the MariaDB server binary (mariadbd and
  # mariadb-install-db, without the system service of mariadb-server; the
  # client part brings my_print_defaults, which the installer runs) and the
  # SQLite ODBC driver the ODBC tests read through.
  mariadb-server-core mariadb-client-core libsqliteodbc
  # Independent readers of the exports: a browser for HTML, lxml for XML,
  # odfpy for spreadsheets, Pillow for pictures (Debian's /usr/bin/python3).
  chromium-headless-shell python3-lxml python3-odf python3-pil
  # The report's PDF read back: pdfinfo, pdftotext, pdftoppm, pdffonts.
  poppler-utils
  # The HTTP server (Boost.Beast and Asio, headers only), the SOAP clients the
  # service is tested with (zeep and suds on Debian's Python, the npm package
  # soap on Node.js) and wrk for its benchmarks.
  libboost-dev python3-zeep python3-suds nodejs wrk
  # The cube service's editing tests read the repository rows on MariaDB
  # back from Debian's Python; two daemons run behind HAProxy in its
  # scale-out test.
  python3-pymysql haproxy
  # The desktop program's Qt 6 widgets (Widgets, Test, PrintSupport come with
  # qt6-base-dev), libxcb for its drag images on X11, and the X server, input
  # tool and screenshot tool of its Xvfb suite.
  qt6-base-dev libxcb1-dev xvfb xdotool imagemagick xauth
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# The machine image's Node.js brings npm; Debian's own nodejs does not.
command -v npm >/dev/null 2>&1 || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
