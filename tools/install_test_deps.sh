#!/bin/sh
# Installs the Debian packages the tests need, when they are missing.
set -e
need=""
# git, lintian, dpkg-dev, file, man-db and systemd (systemd-analyze) are for
# the package test, which makes the package in a fresh clone and verifies
# the nightly job's units; libpng-dev writes the RIP pictures; python3 runs
# the check of the layers of src/ (tools/include_graph.py); util-linux
# (setpriv), mount (losetup) and e2fsprogs (mkfs.ext4) run a board as
# another user and on a disk that comes back under another device.
for package in cmake g++ make pkg-config libgtest-dev libvterm-dev libpng-dev mandoc acl attr \
    strace git lintian dpkg-dev file man-db systemd python3 util-linux mount e2fsprogs; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    need="$need $package"
done
[ -z "$need" ] && exit 0
echo "installing:$need"
if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
$SUDO apt-get update -qq
# Other users of the machine may be installing too: wait for dpkg's lock.
DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq $need
