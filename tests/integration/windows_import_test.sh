#!/usr/bin/env bash
# The Windows program end to end, under Wine: ravlen-cli.exe reads the demo mailbox through COM
# (the Outlook stand-in registered as "Outlook.Application" by outlook-dispatch-host.exe) and
# imports its contacts, calendar and tasks into the stand-in server on loopback, over HTTP and
# over HTTPS. What arrives must be, record for record and picture for picture, what the Linux
# program's import of the same mailbox leaves on a server of its own. With DATA_FILEs (Outlook
# .pst files) also `ravlen-cli.exe --mailbox DATA_FILE import --all` for each, read with libpff,
# against the Linux program's import of the same file.
#
#   windows_import_test.sh STANDIN HOST_CLI WINDOWS_CLI OUTLOOK_HOST MAILBOX CERT_DIR NORMALIZER
#                          [DATA_FILE...]
#
# Runs in a Wine prefix of its own, whose user has the short date format of the Linux program's
# C locale (a birthday is sent in the user's short date format); needs wine, winepath and jq.
set -uo pipefail

if [ $# -lt 7 ]; then
  echo "usage: $0 STANDIN HOST_CLI WINDOWS_CLI OUTLOOK_HOST MAILBOX CERT_DIR NORMALIZER [DATA_FILE...]" >&2
  exit 2
fi
standin=$1 host_cli=$2 windows_cli=$3 outlook_host=$4 mailbox=$5 certs=$6 normalizer=$7
shift 7
data_files=()
for file in "$@"; do
  [ -n "$file" ] && data_files+=("$file")
done

work=$(mktemp -d "${TMPDIR:-/tmp}/ravlen-windows-import-XXXXXX")
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  wineserver -k >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# start_standin NAME [TLS]: a stand-in with a database of its own on a free port; sets $url.
start_standin() {
  local name=$1 tls=()
  if [ "${2:-}" = tls ]; then
    tls=(--tls-cert "$certs/localhost.pem" --tls-key "$certs/localhost-key.pem")
  fi
  "$standin" --listen 127.0.0.1:0 --db "$work/$name.db" "${tls[@]}" \
    >"$work/$name.out" 2>"$work/$name.log" &
  pids+=($!)
  url=""
  for _ in $(seq 200); do
    url=$(sed -n 's/^listening on //p' "$work/$name.out")
    [ -n "$url" ] && return 0
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.05
  done
  cat "$work/$name.log" >&2
  fail "the stand-in server '$name' did not start"
}

folders=("Kontakte:Persönliches Adressbuch" "Kalender:Persönlicher Kalender"
  "Aufgaben:Persönliche Aufgaben")

# The reference: the Linux program over HTTPS, reading the mailbox file itself.
start_standin linux tls
for pair in "${folders[@]}"; do
  RAVLEN_PASSWORD=demo RAVLEN_CA_FILE=$certs/ca.pem RAVLEN_MAILBOX=$mailbox TMPDIR=$work \
    XDG_STATE_HOME=$work/state "$host_cli" import --server "$url" --user demo --store "Persönliche Ordner" \
    --folder "${pair%%:*}" --target "${pair#*:}" >>"$work/linux.import" 2>&1 ||
    { cat "$work/linux.import" >&2; fail "the Linux import of ${pair%%:*} failed"; }
done

# The Windows program, once over each scheme. Its paths are the Windows names of the files.
# Until the new prefix has settled (wineserver -w), COM refuses a class of another process.
wineboot -i >/dev/null 2>&1 && wineserver -w || fail "wineboot failed"
wine reg add 'HKCU\Control Panel\International' /v sShortDate /d MM/dd/yy /f >/dev/null 2>&1 ||
  fail "the short date format cannot be set"
windows_cli_path=$(winepath -w "$windows_cli") || fail "winepath failed"
ca_path=$(winepath -w "$certs/ca.pem") || fail "winepath failed"
mailbox_path=$(winepath -w "$mailbox") || fail "winepath failed"
for scheme in http https; do
  if [ "$scheme" = https ]; then
    start_standin "windows-$scheme" tls
    # By name: Wine's TLS refuses a server named by its IP address.
    url=${url/127.0.0.1/localhost}
  else
    start_standin "windows-$scheme"
  fi
  for pair in "${folders[@]}"; do
    command="\"$windows_cli_path\" import --server $url --user demo --store \"Persönliche Ordner\""
    command+=" --folder \"${pair%%:*}\" --target \"${pair#*:}\""
    RAVLEN_PASSWORD=demo RAVLEN_CA_FILE=$ca_path \
      wine "$outlook_host" "$mailbox_path" "$command" >"$work/run" 2>&1
    result=$?
    cat "$work/run" >>"$work/windows-$scheme.import"
    [ "$result" -eq 0 ] ||
      { cat "$work/windows-$scheme.import" >&2; fail "the Windows import of ${pair%%:*} over $scheme failed"; }
    # Read through COM, not from a file: the stand-in counted the calls it served.
    tail -n 1 "$work/run" | grep -qE '^outlook-dispatch-host: [1-9][0-9]* calls served' ||
      { cat "$work/windows-$scheme.import" >&2; fail "ravlen-cli.exe did not read Outlook through COM"; }
  done
done

# The Outlook data files, read by each program itself: every folder of the store, over HTTPS.
compared=(linux windows-http windows-https)
for i in "${!data_files[@]}"; do
  data_file=${data_files[$i]}
  store=$(RAVLEN_MAILBOX= "$host_cli" --mailbox "$data_file" stores | head -n 1)
  [ -n "$store" ] || fail "the Linux program lists no store in $data_file"
  start_standin "linux-file$i" tls
  RAVLEN_PASSWORD=demo RAVLEN_CA_FILE=$certs/ca.pem TMPDIR=$work XDG_STATE_HOME=$work/state \
    "$host_cli" --mailbox "$data_file" import --server "$url" --user demo --store "$store" --all \
    >"$work/linux-file$i.import" 2>&1 ||
    { cat "$work/linux-file$i.import" >&2; fail "the Linux import of $data_file failed"; }
  start_standin "windows-file$i" tls
  url=${url/127.0.0.1/localhost}
  RAVLEN_PASSWORD=demo RAVLEN_CA_FILE=$ca_path wine "$windows_cli" --mailbox "$(winepath -w "$data_file")" \
    import --server "$url" --user demo --store "$store" --all >"$work/windows-file$i.import" 2>&1 ||
    { cat "$work/windows-file$i.import" >&2; fail "the Windows import of $data_file failed"; }
  grep -q '^Insgesamt: ' "$work/windows-file$i.import" ||
    { cat "$work/windows-file$i.import" >&2; fail "ravlen-cli.exe gave no total for $data_file"; }
  compared+=("linux-file$i" "windows-file$i")
done

# The servers' records, with what each server makes up for itself (ids, upload names, times)
# replaced by the order in which it first appears.
for name in "${compared[@]}"; do
  "$standin" dump --db "$work/$name.db" >"$work/$name.dump" || fail "dump of $name failed"
  jq -cs -f "$normalizer" "$work/$name.dump" >"$work/$name.records" || fail "jq failed on $name"
done
records=$(grep -c '"kind":"record"' "$work/linux.records")
pictures=$(grep -c '"picture":{' "$work/linux.records")
[ "$records" -gt 0 ] && [ "$pictures" -gt 0 ] || fail "the Linux import stored $records records, $pictures pictures"
for scheme in http https; do
  if ! cmp -s "$work/linux.records" "$work/windows-$scheme.records"; then
    diff "$work/linux.records" "$work/windows-$scheme.records" | cut -c1-400 >&2
    fail "the Windows import over $scheme differs from the Linux import"
  fi
done
echo "the same $records records with $pictures pictures from Linux, and from Windows over HTTP and HTTPS"
for i in "${!data_files[@]}"; do
  data_file=${data_files[$i]}
  records=$(grep -c '"kind":"record"' "$work/linux-file$i.records")
  [ "$records" -gt 0 ] || fail "the Linux import of $data_file stored no records"
  if ! cmp -s "$work/linux-file$i.records" "$work/windows-file$i.records"; then
    diff "$work/linux-file$i.records" "$work/windows-file$i.records" | cut -c1-400 >&2
    fail "the Windows import of $data_file differs from the Linux import"
  fi
  echo "the same $records records from $(basename "$data_file") on Linux and on Windows"
done
