#!/usr/bin/env bash
# The bash completion script offers the commands, each command's own options and colour names.
# bash-completion's helpers are stood in for: only what the script asks of them matters here.
set -uo pipefail
script=$1
failures=0

_init_completion() { cur=${COMP_WORDS[COMP_CWORD]}; prev=${COMP_WORDS[COMP_CWORD - 1]}; words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD; split=false; }
_filedir() { COMPREPLY+=("<files $1>"); }
compopt() { :; }
. "$script"

# complete "WORDS..." EXPECTED: the reply for completing the last word.
complete_is() {
    local expected=$1; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=()
    _tintwright
    local got="${COMPREPLY[*]}"
    if [ "$got" = "$expected" ]; then echo "ok: $* -> $got"; else echo "FAIL: $* -> '$got', wanted '$expected'"; failures=$((failures + 1)); fi
}

complete_is "apply <files @(htm|html)>" tintwright ap
complete_is "-h --help -V --version" tintwright -
complete_is "--bgcolor" tintwright apply --bg
complete_is "--dry-run" tintwright apply --dr
complete_is "--css" tintwright read --c
complete_is "--aaa" tintwright check --aa
complete_is "navy" tintwright apply --link na
complete_is "<files @(htm|html)>" tintwright apply --from ""
complete_is "<files @(htm|html)>" tintwright check --text red ""
if [ "$failures" -eq 0 ]; then echo "all passed"; else exit 1; fi
