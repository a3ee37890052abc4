#!/bin/sh
# Checks Debian packages with lintian, pedantic and informational tags
# included, prints every tag it shows, and fails on any error or warning.
# Run as root, it runs lintian as an unprivileged user, as lintian asks.
#
#   tools/lint_package.sh PACKAGE.deb...      exit status 0 = no error, no warning
set -eu
if ! command -v lintian > /dev/null 2>&1; then
  echo "lint_package.sh: lintian is not installed" >&2
  exit 1
fi
as_user=""
if [ "$(id -u)" -eq 0 ] && [ -x /usr/bin/setpriv ]; then
  as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
fi
# The unprivileged user may not be able to reach the packages where they
# were built (a home directory of mode 0700, say): lintian reads copies in
# a directory of its own, from there.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for package in "$@"; do cp "$package" "$scratch/"; done
chmod 755 "$scratch"
chmod 644 "$scratch"/*
status=0
tags=$(cd "$scratch" && $as_user lintian --pedantic --display-info --fail-on error,warning ./*.deb 2>&1) ||
  status=$?
[ -n "$tags" ] && echo "$tags"
if [ "$status" -ne 0 ] || echo "$tags" | grep -q '^[EW]: '; then
  echo "lintian: errors or warnings (exit status $status) in $*"
  exit 1
fi
echo "lintian --pedantic: no error, no warning in $*"
