#!/usr/bin/env bash
# Runs the production binary against the fake servers, cut off from the network, with its own
# X server, session bus, keyring and home directory. Everything started here lives in a private
# pid namespace and ends with it.
#
#   sandbox.sh --binary FILE --work DIR [--scenario FILE] [--timeout SECONDS]
#              [--screenshot FILE [--screenshot-after SECONDS]] [--tour] [--user-display]
#              [--home-from DIR] [--proxy-only] [--expect-handoffs N] [--expect-downloads N]
#              [--input-method ibus] [--socks-only]
#              [--erp-offline dns|refused|tls] [--driver FILE] [--network-monitor NAME]
#
# Results land in DIR: reports.jsonl (what the pages reported), requests.jsonl (every request the
# fake servers received), handoffs.txt (URLs handed to the default handler), windows.txt (the X
# windows, their names and icons at the end), notifications.jsonl (the desktop notifications
# shown), quorin.log, quorin.rc, server.log, started-at (the launch's wall-clock time) and home/
# (the fresh HOME). With --proxy-only the hosts cannot be reached directly: the desktop's proxy (the
# environment's https_proxy, as GIO reads it) is the only way out, and proxy.jsonl lists the
# tunnels it made. With --socks-only the host names resolve nowhere but in the desktop's SOCKS5
# proxy (the environment's https_proxy), which logs its requests to proxy.jsonl. With --erp-offline
# the ERP host cannot be reached at start (its name does not resolve, nothing listens at its
# address, or a server there shows a certificate nobody issued); --driver FILE is a Node script
# started beside the program with the work directory (it may bring the host back with
# erp-online.mjs); and --network-monitor picks GIO's network monitor for the program. The run ends
# when a page reports "done" (or DIR/done appears), when the program exits, or after the time-out;
# with --screenshot it ends once the picture is taken. Hand-offs and downloads may land after the
# page's "done": with --expect-handoffs / --expect-downloads the run waits (within its time-out)
# until that many have arrived.
# With --input-method ibus, GTK's input method is ibus with its plain US keyboard engine, so every
# key goes through the input method's asynchronous round trip.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [[ ${1:-} != --inside ]]; then
  # Re-enter in new namespaces. A normal user maps itself to root in a user namespace first.
  userns=()
  ((EUID == 0)) || userns=(-r)
  # The user's X server is reached through its socket file, and its cookie through this path.
  export QUORIN_SANDBOX_XAUTHORITY=${XAUTHORITY:-${HOME:-/root}/.Xauthority}
  # --kill-child: stopping this process (a test time-out) ends the whole sandbox.
  exec unshare "${userns[@]}" --net --mount --pid --fork --kill-child --mount-proc -- "$0" --inside "$@"
fi
shift

binary= work= scenario= timeout=120 screenshot= shot_delay=8 tour=0 user_display=0 home_from= proxy_only=0
expect_handoffs=0 expect_downloads=0
input_method=
socks_only=0
erp_offline= driver= network_monitor=base
while (($#)); do
  case $1 in
    --binary) binary=$(realpath "$2"); shift 2 ;;
    --work) mkdir -p "$2"; work=$(realpath "$2"); shift 2 ;;
    --scenario) scenario=$(realpath "$2"); shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --screenshot) screenshot=$(realpath -m "$2"); shift 2 ;;
    --screenshot-after) shot_delay=$2; shift 2 ;;
    --tour) tour=1; shift ;;
    --user-display) user_display=1; shift ;;
    --home-from) home_from=$(realpath "$2"); shift 2 ;;
    --proxy-only) proxy_only=1; shift ;;
    --expect-handoffs) expect_handoffs=$2; shift 2 ;;
    --expect-downloads) expect_downloads=$2; shift 2 ;;
    --input-method) input_method=$2; shift 2 ;;
    --socks-only) socks_only=1; shift ;;
    --erp-offline) erp_offline=$2; shift 2 ;;
    --driver) driver=$(realpath "$2"); shift 2 ;;
    --network-monitor) network_monitor=$2; shift 2 ;;
    *) echo "sandbox.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ -x $binary && -n $work ]] || { echo "usage: sandbox.sh --binary FILE --work DIR [...]" >&2; exit 2; }

log() { printf '[sandbox] %s\n' "$*" >>"$work/sandbox.log"; }
rm -rf "$work/home" "$work/etc" "$work/bin" "$work/done" "$work/reports.jsonl" "$work/requests.jsonl" \
  "$work/proxy.jsonl" "$work/handoffs.txt" "$work/windows.txt" "$work/quorin.rc" "$work/started-at" \
  "$work/notifications.jsonl"
mkdir -p "$work/home" "$work/etc" "$work/bin"
# Files the run should find in its fresh HOME (a hand-edited data file, say).
[[ -n $home_from ]] && cp -a "$home_from/." "$work/home/"
: >"$work/reports.jsonl"
: >"$work/handoffs.txt"
: >"$work/sandbox.log"

# Network: loopback only. The second address makes glibc's AI_ADDRCONFIG consult /etc/hosts.
ip link set lo up
ip addr add 127.0.0.2/8 dev lo

hosts=(erp.quorin.example web.whatsapp.com other.example)
# Differs from the ERP host only where that has a ".": a filter must tell them apart.
hosts+=(erp-quorin.example)
if ((proxy_only)); then
  # Nothing listens there: a direct connection is refused at once.
  printf '127.0.0.1 localhost\n127.0.0.3 %s\n::1 localhost\n' "${hosts[*]}" >"$work/etc/hosts"
else
  printf '127.0.0.1 localhost %s\n::1 localhost\n' "${hosts[*]}" >"$work/etc/hosts"
fi
# The ERP host unreachable at start: no name, or an address nothing listens at.
if [[ -n $erp_offline ]]; then
  others=(web.whatsapp.com other.example)
  printf '127.0.0.1 localhost %s\n::1 localhost\n' "${others[*]}" >"$work/etc/hosts"
  [[ $erp_offline == refused || $erp_offline == tls ]] && printf '127.0.0.3 erp.quorin.example\n' >>"$work/etc/hosts"
  printf '127.0.0.1 localhost %s\n::1 localhost\n' "${hosts[*]}" >"$work/etc/hosts.online"
fi
printf 'nameserver 127.0.0.1\n' >"$work/etc/resolv.conf"
# SOCKS5 only: no local name for the hosts at all (and no name server answers).
((socks_only)) && printf '127.0.0.1 localhost\n::1 localhost\n' >"$work/etc/hosts"
mount --bind "$work/etc/hosts" /etc/hosts
[[ -e /etc/resolv.conf ]] && mount --bind "$work/etc/resolv.conf" "$(realpath /etc/resolv.conf)"

# TLS: the system's trust plus the test CA, where WebKit and GIO look for it.
certs=$(dirname "$work")/test-ca
bash "$root/tools/make-test-ca.sh" "$certs" "${hosts[@]}"
cat /etc/ssl/certs/ca-certificates.crt "$certs/ca.pem" >"$work/etc/ca-certificates.crt"
mount --bind "$work/etc/ca-certificates.crt" /etc/ssl/certs/ca-certificates.crt

# A private /tmp (X sockets, temporary files); kept when the user's X socket must stay visible.
if ((user_display)) && [[ -n ${DISPLAY:-} ]]; then
  xauth_file=$QUORIN_SANDBOX_XAUTHORITY
else
  user_display=0
  # The checkout, the work directory or the binary may themselves live under /tmp (a CI clone):
  # keep their top-level entries visible through the fresh tmpfs.
  keep=()
  for path in "$root" "$work" "$certs" "$(dirname "$binary")" ${scenario:+"$(dirname "$scenario")"} \
              ${screenshot:+"$(dirname "$screenshot")"}; do
    [[ $path == /tmp/* ]] && { top=${path#/tmp/}; keep+=("${top%%/*}"); }
  done
  mkdir -p /mnt
  mount --bind /tmp /mnt
  mount -t tmpfs tmpfs /tmp
  for top in "${keep[@]}"; do
    mkdir -p "/tmp/$top"
    mount --bind "/mnt/$top" "/tmp/$top"
  done
fi

server_args=(--cert "$certs/server.pem" --key "$certs/server-key.pem" --work "$work")
[[ -n $scenario ]] && server_args+=(--scenario "$scenario")
((tour)) && server_args+=(--tour)
node "$root/tools/fake-erp/server.mjs" "${server_args[@]}" >"$work/server.log" 2>&1 &
for _ in $(seq 600); do grep -q '^listening' "$work/server.log" && break; sleep 0.1; done
grep -q '^listening' "$work/server.log" || { log "server did not start"; cat "$work/server.log" >&2; exit 1; }

if [[ $erp_offline == tls ]]; then
  # A self-signed certificate for the ERP host: the TLS handshake fails on trust.
  openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=erp.quorin.example \
    -addext subjectAltName=DNS:erp.quorin.example -keyout "$work/etc/untrusted-key.pem" \
    -out "$work/etc/untrusted.pem" >/dev/null 2>&1
  openssl s_server -quiet -accept 127.0.0.3:443 -cert "$work/etc/untrusted.pem" \
    -key "$work/etc/untrusted-key.pem" -www >"$work/untrusted.log" 2>&1 &
  for _ in $(seq 100); do ss -ltn | grep -q '127.0.0.3:443' && break; sleep 0.1; done
fi

if ((proxy_only)); then
  : >"$work/proxy.jsonl"
  node "$root/tools/fake-erp/connect-proxy.mjs" --log "$work/proxy.jsonl" >"$work/proxy.log" 2>&1 &
  for _ in $(seq 600); do grep -q '^listening' "$work/proxy.log" && break; sleep 0.1; done
  export https_proxy=http://127.0.0.1:3128 HTTPS_PROXY=http://127.0.0.1:3128
fi

if ((socks_only)); then
  : >"$work/proxy.jsonl"
  node "$root/tools/fake-erp/socks5-proxy.mjs" --log "$work/proxy.jsonl" >"$work/socks.log" 2>&1 &
  for _ in $(seq 600); do grep -q '^listening' "$work/socks.log" && break; sleep 0.1; done
  export https_proxy=socks5://127.0.0.1:1080 HTTPS_PROXY=socks5://127.0.0.1:1080
fi

if ((!user_display)); then
  # Xvfb compiles its keymap to /var/lib/xkb/server-<display>.xkm: sandboxes running side by side
  # would overwrite each other's, so each gets its own.
  [[ -d /var/lib/xkb ]] && mount -t tmpfs tmpfs /var/lib/xkb
  Xvfb :99 -screen 0 1600x1000x24 -nolisten tcp -nolisten unix >"$work/xvfb.log" 2>&1 &
  export DISPLAY=:99
  # A loaded machine (parallel builds and tests) can take many seconds to bring Xvfb up.
  for _ in $(seq 1200); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
  xwininfo -root >/dev/null 2>&1 || { log "Xvfb did not start"; cat "$work/xvfb.log" >&2; exit 1; }
else
  export XAUTHORITY=$xauth_file
fi

# Every socket of the run (keyring, sound server, D-Bus) lives in a short private directory: a path
# under the work directory of a deep checkout exceeds the 108 bytes a Unix socket's path may have.
# Under the private /tmp it ends with the sandbox; on the user's display /tmp is the real one, so
# it is removed on the way out.
runtime=$(mktemp -d /tmp/quorin-run.XXXXXX)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"

# The desktop's default handler, as seen by GIO: one application for https and mailto that
# records what it was given.
cat >"$work/bin/record-handoff" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >>"$work/handoffs.txt"
EOF
chmod +x "$work/bin/record-handoff"
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$runtime XDG_DOWNLOAD_DIR=$HOME/Downloads
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications" "$XDG_CACHE_HOME" "$XDG_DOWNLOAD_DIR"
cat >"$XDG_DATA_HOME/applications/quorin-test-handoff.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Test hand-off recorder
Exec=$work/bin/record-handoff %u
MimeType=x-scheme-handler/https;x-scheme-handler/mailto;
NoDisplay=true
EOF
cat >"$XDG_CONFIG_HOME/mimeapps.list" <<EOF
[Default Applications]
x-scheme-handler/https=quorin-test-handoff.desktop
x-scheme-handler/mailto=quorin-test-handoff.desktop
EOF
printf 'XDG_DOWNLOAD_DIR="%s"\n' "$XDG_DOWNLOAD_DIR" >"$XDG_CONFIG_HOME/user-dirs.dirs"

# A sound server with a silent output and a silent microphone, as a desktop has one: WebKit only
# asks about a microphone when it finds one.
if command -v pulseaudio >/dev/null; then
  pulseaudio --daemonize=no --exit-idle-time=-1 --use-pid-file=no -n --disable-shm \
    --load=module-native-protocol-unix --load="module-null-sink sink_name=silent" \
    --load="module-null-source source_name=quiet" >"$work/pulse.log" 2>&1 &
  for _ in $(seq 100); do [[ -S $XDG_RUNTIME_DIR/pulse/native ]] && break; sleep 0.1; done
fi

# navigator.onLine reads false without a default route unless GIO's plain monitor is used.
export GIO_USE_NETWORK_MONITOR=base NO_AT_BRIDGE=1 GTK_A11Y=none
# Another monitor when a run needs to see the network change.
[[ $network_monitor != base ]] && export GIO_USE_NETWORK_MONITOR=$network_monitor
# WebKit's own bubblewrap sandbox cannot nest inside these namespaces.
export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

# True once the Secret Service answers with its default collection unlocked (up to 60 s: a loaded
# machine can be slow to bring the daemon up).
keyring_ready() {
  local deadline=$((SECONDS + 60)) collection
  while ((SECONDS < deadline)); do
    collection=$(gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
      --method org.freedesktop.Secret.Service.ReadAlias default 2>/dev/null | grep -o "/org/freedesktop/secrets/collection/[^']*") &&
      gdbus call --session --dest org.freedesktop.secrets --object-path "$collection" \
        --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Collection Locked 2>/dev/null |
        grep -q false && return 0
    sleep 0.1
  done
  return 1
}

# True once the expected hand-offs are recorded and as many downloads are complete (the engine
# writes NAME.wkdownload until a download finishes).
landed() {
  local downloads=("$XDG_DOWNLOAD_DIR"/*)
  [[ -e ${downloads[0]} ]] || downloads=()
  (($(wc -l <"$work/handoffs.txt") >= expect_handoffs)) || return 1
  ((${#downloads[@]} >= expect_downloads)) || return 1
  [[ ! " ${downloads[*]}" =~ \.wkdownload( |$) ]]
}

run_session() {
  # Inside the private session bus: the keyring, unlocked with the test password, then the program.
  printf 'quorin-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
  gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1 || true
  keyring_ready || { log "the keyring's default collection is not unlocked"; exit 1; }
  # A desktop notification service that records what it is asked to show.
  if [[ -x /usr/bin/python3 ]]; then
    /usr/bin/python3 "$notifier" "$work/notifications.jsonl" >"$work/notifier.log" 2>&1 &
    gdbus wait --session --timeout 10 org.freedesktop.Notifications >/dev/null 2>&1 || log "no notification service"
  fi
  start_input_method
  # A driver of the run, beside the program (it watches the program's log and the screen).
  [[ -n $driver ]] && { node "$driver" "$work" >"$work/driver.log" 2>&1 & }
  echo "$EPOCHREALTIME" >"$work/started-at"  # wall-clock seconds at launch (the start-up benchmark)
  "$binary" >"$work/quorin.log" 2>&1 &
  local pid=$! deadline=$((SECONDS + timeout)) shot_at=0
  ((${#screenshot})) && shot_at=$((SECONDS + shot_delay))
  while kill -0 "$pid" 2>/dev/null; do
    [[ -e $work/done ]] && break
    ((SECONDS >= deadline)) && { log "time-out after ${timeout}s"; break; }
    if ((shot_at && SECONDS >= shot_at)); then
      import -window root "$screenshot" && log "screenshot $screenshot"
      ((user_display)) || break
      shot_at=0
    fi
    sleep 0.2
  done
  [[ -e $work/done ]] && until landed; do
    ((SECONDS < deadline)) || { log "time-out waiting for hand-offs and downloads"; break; }
    sleep 0.1
  done
  for id in $(xwininfo -root -children 2>/dev/null | grep -o '^ *0x[0-9a-f]*'); do
    # The icon's first size only (width, height), to show whether the window has one.
    printf '%s %s %s\n' "$id" "$(xprop -id "$id" _NET_WM_NAME WM_CLASS 2>/dev/null | tr '\n' ' ')" \
      "$(xprop -id "$id" -len 16 -f _NET_WM_ICON 32c ' = $0 x $1' _NET_WM_ICON 2>/dev/null | tr '\n' ' ')"
  done >"$work/windows.txt"
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo running >"$work/quorin.rc"
  else
    local rc=0
    wait "$pid" || rc=$?
    echo "$rc" >"$work/quorin.rc"
  fi
}
# The input method, when asked for: the daemon up and its engine set before the program starts.
start_input_method() {
  [[ $input_method == ibus ]] || return 0
  ibus-daemon --daemonize --replace --panel=disable >"$work/ibus.log" 2>&1
  local _
  for _ in $(seq 100); do ibus engine xkb:us::eng >/dev/null 2>&1 && break; sleep 0.1; done
  [[ $(ibus engine 2>/dev/null) == xkb:us::eng ]] || { log "ibus did not start"; return 1; }
  export GTK_IM_MODULE=ibus
  log "input method: ibus, engine xkb:us::eng"
}
export -f run_session keyring_ready landed log start_input_method
notifier=$here/notification-service.py
export work binary timeout screenshot shot_delay user_display notifier input_method expect_handoffs expect_downloads driver network_monitor
dbus-run-session -- bash -c run_session >"$work/session.log" 2>&1
log "finished"
