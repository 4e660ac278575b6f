#!/bin/sh
# Installs the Debian packages needed to build, run and test the viewer.
# Idempotent: when every package is present it makes no network call.
set -eu
export DEBIAN_FRONTEND=noninteractive
PKGS="build-essential cmake pkg-config
 qt6-base-dev libqt6sql6-odbc
 unixodbc unixodbc-dev odbcinst libsqliteodbc odbc-postgresql
 postgresql-15 postgresql-client-15
 dbus-daemon dbus-bin
 xvfb xauth x11-utils x11-apps imagemagick fonts-dejavu-core
 libpugixml-dev libgtest-dev libgmock-dev libbenchmark-dev
 python3 python3-dbf python3-dbfread pgdbf
 clang-format-14 git
 clang libclang-rt-dev"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^ii' || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold $missing
fi
# psqlODBC otherwise leaves one log file per process in /tmp.
if [ -f /etc/odbcinst.ini ] && grep -q '^CommLog=1' /etc/odbcinst.ini; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO sed -i 's/^CommLog=1/CommLog=0/' /etc/odbcinst.ini
fi
