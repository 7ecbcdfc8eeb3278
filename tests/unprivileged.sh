#!/bin/sh
# Runs a test program as an ordinary user when started by root, so that permission checks
# apply. The program is copied where that user may run it: the build may lie in a private
# folder.
set -eu
if [ "$(id -u)" != 0 ]; then
    exec "$@"
fi
program=$1
shift
place=$(mktemp -d)
trap 'rm -rf "$place"' EXIT
cp "$program" "$place/"
chmod 755 "$place" "$place/$(basename "$program")"
status=0
setpriv --reuid=nobody --regid=nogroup --clear-groups "$place/$(basename "$program")" "$@" || status=$?
exit "$status"
