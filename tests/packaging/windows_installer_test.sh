#!/usr/bin/env bash
# The installer's round trip under Wine, in a Wine prefix of its own: an older version installed
# first, then this one over it (which must replace it, not sit beside it); the files, the
# Start-menu entry and "Öffnen mit Ravlen" are there; ravlen-cli.exe runs from the installed
# folder; removing it leaves nothing of it behind.
#
#   windows_installer_test.sh SOURCE_DIR BUILD_DIR VERSION
set -uo pipefail
[ $# -eq 3 ] || { echo "usage: $0 SOURCE_DIR BUILD_DIR VERSION" >&2; exit 2; }
source_dir=$1 build=$2 version=$3
command -v wixl >/dev/null || { echo "wixl is missing (scripts/install-deps --windows)"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/ravlen-msi-XXXXXX")
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$source_dir/packaging/windows/stage" "$build" "$version" "$work/ravlen" || fail "staging failed"
"$source_dir/packaging/windows/make-msi" "$work/ravlen" "$version" "$work/new.msi" ||
  fail "wixl failed"
"$source_dir/packaging/windows/make-msi" "$work/ravlen" 0.0.1 "$work/old.msi" || fail "wixl failed"

wineboot -i >/dev/null 2>&1 && wineserver -w || fail "wineboot failed"
users=$WINEPREFIX/drive_c/users
installed() { find "$users" -path '*/AppData/Local/Programs/Ravlen' -type d 2>/dev/null; }
start_menu_entry() { find "$users" -path '*/Start Menu/Programs/Ravlen.lnk' 2>/dev/null; }
entries() { wine uninstaller --list 2>/dev/null | tr -d '\r' | grep -c 'Ravlen'; }
verb_key='HKCU\Software\Classes\SystemFileAssociations\.pst\shell\Ravlen'

wine msiexec /i "$(winepath -w "$work/old.msi")" /qn || fail "installing the older version failed"
wineserver -w
[ "$(entries)" -eq 1 ] || fail "the older version is not listed for removal"

wine msiexec /i "$(winepath -w "$work/new.msi")" /qn || fail "installing $version over it failed"
wineserver -w
[ "$(entries)" -eq 1 ] || { wine uninstaller --list >&2; fail "the upgrade left $(entries) entries"; }
folder=$(installed)
[ -n "$folder" ] || fail "nothing in the user's programs folder"
for file in ravlen.exe ravlen-cli.exe LIESMICH.txt LIZENZEN/libpff.txt LIZENZEN/gcc-runtime.txt \
    demo/mailbox.json demo/pictures/erika.jpg; do
  [ -f "$folder/$file" ] || fail "$file is not installed"
  cmp -s "$folder/$file" "$work/ravlen/$file" || fail "$file differs from the staged one"
done
[ -n "$(start_menu_entry)" ] || fail "no Start-menu entry"
command=$(wine reg query "$verb_key\\command" /ve 2>/dev/null | tr -d '\r')
case "$command" in
  *'ravlen.exe" "%1"'*) ;;
  *) fail "\"Öffnen mit Ravlen\" for .pst: '$command'" ;;
esac
reported=$(cd "$folder" && wine ./ravlen-cli.exe --version 2>&1 | tr -d '\r')
case "$reported" in
  *"$version"*) ;;
  *) fail "ravlen-cli.exe --version from the installed folder said '$reported'" ;;
esac

wine msiexec /x "$(winepath -w "$work/new.msi")" /qn || fail "removing failed"
wineserver -w
[ -z "$(installed)" ] || { find "$(installed)" >&2; fail "files left after removal"; }
[ -z "$(start_menu_entry)" ] || fail "the Start-menu entry is left after removal"
wine reg query "$verb_key" >/dev/null 2>&1 && fail "\"Öffnen mit Ravlen\" is left after removal"
[ "$(entries)" -eq 0 ] || fail "still listed for removal"
echo "installed over 0.0.1, ran ravlen-cli.exe $version from $(basename "$(dirname "$folder")")/Ravlen, removed"
