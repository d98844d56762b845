#!/usr/bin/env bash
# The Debian package as a user gets it: built by scripts/package-deb from this build, free of
# lintian errors, installed, its programs run from the installed paths, and removed again.
#
#   deb_package_test.sh SOURCE_DIR BUILD_DIR SAMPLE_PST
#
# Installing needs root (or sudo without a password); without it, and where the package is
# installed already (it would be replaced and removed), the test is skipped (exit 77).
set -euo pipefail
source_dir=$1 build_dir=$2 sample=$3

skip() { echo "SKIPPED: $*"; exit 77; }
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || skip "installing the package needs root or sudo without a password"
  sudo="sudo -n"
fi
for tool in dpkg-deb dpkg-shlibdeps lintian; do
  command -v "$tool" >/dev/null || skip "$tool is missing (scripts/install-deps installs it)"
done
if dpkg-query -W -f='${Status}' ravlen 2>/dev/null | grep -q 'install ok installed'; then
  skip "a package ravlen is installed on this machine already"
fi

work=$(mktemp -d)
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then $sudo dpkg -r ravlen >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

package=$("$source_dir/scripts/package-deb" --build-dir "$build_dir" --no-build --out "$work")
echo "package: $package ($(stat -c %s "$package") bytes)"
case "$(basename "$package")" in
  ravlen_*_"$(dpkg --print-architecture)".deb) ;;
  *) echo "FAIL: the package is named $(basename "$package")"; exit 1 ;;
esac

# What must be in it.
contents=$(dpkg-deb -c "$package" | awk '{print $6}')
for path in ./usr/bin/ravlen ./usr/bin/ravlen-cli ./usr/share/applications/ravlen.desktop \
  ./usr/share/icons/hicolor/scalable/apps/ravlen.svg ./usr/share/mime/packages/ravlen.xml \
  ./usr/share/man/man1/ravlen.1.gz ./usr/share/man/man1/ravlen-cli.1.gz \
  ./usr/share/ravlen/demo/mailbox.json ./usr/share/doc/ravlen/copyright; do
  grep -qxF "$path" <<<"$contents" || { echo "FAIL: $path is not in the package"; exit 1; }
done
depends=$(dpkg-deb -f "$package" Depends)
for library in libqt6widgets6 libpff1 libcurl4; do
  grep -q "$library" <<<"$depends" || { echo "FAIL: Depends lacks $library: $depends"; exit 1; }
done

lintian --fail-on error "$package" 2>&1 | grep -v '^running with root privileges' || true
lintian --fail-on error "$package" >/dev/null 2>&1 || { echo "FAIL: lintian reports errors"; exit 1; }

$sudo dpkg -i "$package" >/dev/null
installed=1
/usr/bin/ravlen-cli --help | grep -q '^Usage: ravlen-cli' || { echo "FAIL: ravlen-cli --help"; exit 1; }
folders=$(/usr/bin/ravlen-cli --mailbox "$sample" folders --store "Personal folders")
grep -qP '^Contacts\tcontacts\t6$' <<<"$folders" || { echo "FAIL: folders gave: $folders"; exit 1; }
# The installed window finds the demo mailbox next to it.
[ -f /usr/share/ravlen/demo/mailbox.json ] || { echo "FAIL: no demo mailbox"; exit 1; }
grep -q '^Exec=ravlen %f$' /usr/share/applications/ravlen.desktop

$sudo dpkg -r ravlen >/dev/null
installed=0
if [ -e /usr/bin/ravlen-cli ] || [ -e /usr/share/mime/packages/ravlen.xml ]; then
  echo "FAIL: files stay after the removal"
  exit 1
fi
echo "installed, ran and removed"
