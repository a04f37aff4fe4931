#!/usr/bin/env bash
# make-test-ca.sh OUTDIR HOST...
# Creates a throw-away CA (OUTDIR/ca.pem) and one server key and certificate signed by it
# (OUTDIR/server-key.pem, OUTDIR/server.pem) valid for every HOST (IP addresses or DNS names).
# Idempotent: nothing is redone while the files exist for the same host list. Concurrent callers
# take turns on OUTDIR.lock, so they all end up with the one CA that signed the one certificate.
set -euo pipefail

if (($# < 2)); then
  echo "usage: $0 OUTDIR HOST..." >&2
  exit 2
fi
out=$1
shift
hosts="$*"

mkdir -p "$(dirname "$out")"
exec 9>"$out.lock"
flock 9

if [[ -f "$out/ca.pem" && -f "$out/server.pem" && -f "$out/server-key.pem" && -f "$out/hosts" ]] &&
  [[ "$(cat "$out/hosts")" == "$hosts" ]]; then
  exit 0
fi

mkdir -p "$out"
work=$(mktemp -d "$out/.make-test-ca.XXXXXX")
trap 'rm -rf "$work"' EXIT

san=
for host in "$@"; do
  if [[ $host =~ ^[0-9.]+$ || $host == *:* ]]; then
    san+="${san:+,}IP:$host"
  else
    san+="${san:+,}DNS:$host"
  fi
done

openssl req -x509 -new -nodes -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 \
  -keyout "$work/ca-key.pem" -out "$work/ca.pem" -days 3650 -subj "/CN=Quorin test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  2>/dev/null
openssl req -new -nodes -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 \
  -keyout "$work/server-key.pem" -out "$work/server.csr" -subj "/CN=$1" 2>/dev/null
cat >"$work/server.ext" <<EXT
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=$san
EXT
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca-key.pem" \
  -CAcreateserial -out "$work/server.pem" -days 825 -extfile "$work/server.ext" 2>/dev/null
printf '%s' "$hosts" >"$work/hosts"

# Key and certificates first, the host list last: it is what marks the set complete.
for f in ca.pem ca-key.pem server-key.pem server.pem hosts; do
  mv -f "$work/$f" "$out/$f"
done
