#!/bin/sh
# Runs a test binary against a private Secret Service: a fresh home and runtime directory, a
# private D-Bus session and a gnome-keyring-daemon whose login keyring is unlocked. Everything
# started here is stopped before it returns.
#   with_keyring.sh unlocked|none <test binary> [gtest args...]
# "none" runs the binary with a session bus address that leads nowhere.
set -eu
mode=$1
shift
for tool in dbus-run-session gnome-keyring-daemon gdbus; do
  command -v "$tool" >/dev/null 2>&1 || { echo "missing $tool; skipping" >&2; exit 77; }
done

root=$(mktemp -d "${TMPDIR:-/tmp}/quorin-keyring-XXXXXX")
trap 'rm -rf "$root"' EXIT INT TERM
mkdir -p "$root/home" "$root/runtime" "$root/data" "$root/config" "$root/cache"
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_RUNTIME_DIR="$root/runtime" XDG_DATA_HOME="$root/data" \
  XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache" QUORIN_TEST_KEYRING="$mode"
unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL SSH_AUTH_SOCK

if [ "$mode" = none ]; then
  DBUS_SESSION_BUS_ADDRESS="unix:path=$root/runtime/no-bus-here" exec "$@"
fi

# A throwaway password for the throwaway keyring.
dbus-run-session -- sh -c '
  printf %s keyring-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  # Wait until the daemon owns the service name, so that no second daemon is bus-activated.
  i=0
  until gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; do
    i=$((i + 1)); [ $i -lt 100 ] || { echo "gnome-keyring-daemon did not start" >&2; exit 1; }
    sleep 0.05
  done
  daemon=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets | tr -dc 0-9)
  status=0
  "$@" || status=$?
  kill "$daemon" 2>/dev/null || true
  exit $status
' sh "$@"
