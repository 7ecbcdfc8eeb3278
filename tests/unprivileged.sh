#!/bin/sh
# Runs a test as an ordinary user when started by root, so that permission checks apply.
if [ "$(id -u)" = 0 ]; then
    exec setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"
fi
exec "$@"
