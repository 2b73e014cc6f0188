#!/bin/sh
# Runs a test program against a real Secret Service on a session bus of its own: a throwaway home,
# dbus-run-session, and gnome-keyring-daemon with a keyring unlocked by a throwaway password. Where
# either cannot start, the program runs without them and its keyring tests skip and say why.
set -u
home=$(mktemp -d "${TMPDIR:-/tmp}/mirvalo-keyring-XXXXXX") || exit 1
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/share" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
export MIRVALO_TEST_KEYRING_DATA="$home/share"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
if ! command -v dbus-run-session >/dev/null || ! command -v gnome-keyring-daemon >/dev/null; then
  echo "keyring-session: dbus-run-session or gnome-keyring-daemon is not installed" >&2
  "$@"
  exit $?
fi
dbus-run-session -- sh -c '
  if printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null; then
    export MIRVALO_TEST_KEYRING=session
  else
    echo "keyring-session: gnome-keyring-daemon did not start" >&2
  fi
  exec "$@"' sh "$@" 2> "$home/bus.log"
rc=$?
# The bus's own chatter is noise; a failing run shows it.
[ $rc -eq 0 ] || cat "$home/bus.log" >&2
exit $rc
