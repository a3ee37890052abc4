#!/bin/sh
# Installs the Debian packages the tests need, when they are missing.
set -e
need=""
for package in cmake g++ make pkg-config libgtest-dev libvterm-dev mandoc acl attr strace; do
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
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $need
