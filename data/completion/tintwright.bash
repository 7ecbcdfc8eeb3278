# bash completion for tintwright
_tintwright()
{
    local cur prev words cword
    _init_completion -s || return

    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            apply | read | check) command=${words[i]}; break ;;
        esac
    done

    local colours="--bgcolor --text --link --alink --vlink"
    case $prev in
        --bgcolor | --text | --link | --alink | --vlink)
            COMPREPLY=($(compgen -W 'aqua black blue fuchsia gray green lime maroon navy olive purple red silver teal white yellow' -- "$cur"))
            return ;;
        --from)
            _filedir '@(htm|html)'
            return ;;
        --background)
            _filedir '@(gif|jpg|jpeg|png)'
            return ;;
    esac
    $split && return

    local options
    case $command in
        apply) options="$colours --background --all --from -n --dry-run --json -q --quiet -v --verbose -h --help" ;;
        read) options="--css --json -h --help" ;;
        check) options="$colours --aaa --json -q --quiet -h --help" ;;
        *)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '-h --help -V --version' -- "$cur"))
            else
                COMPREPLY=($(compgen -W 'apply read check' -- "$cur"))
                _filedir '@(htm|html)'
            fi
            return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
    else
        _filedir '@(htm|html)'
    fi
} &&
    complete -F _tintwright tintwright
