# bash completion of vorlan-install: its options, its command words, the drive letters and
# host folders of --drive X=DIR, the files of --dosbox-conf and the host folders of DIR (find
# takes none).
# Installed as share/bash-completion/completions/vorlan-install; it needs nothing else.

_vorlan_install()
{
    local line=${COMP_LINE:0:COMP_POINT}
    local -a words
    read -ra words <<<"$line"
    [[ -z $line || $line == *[[:space:]] ]] && words+=("")
    local cur=${words[${#words[@]} - 1]}
    local prev=""
    ((${#words[@]} > 1)) && prev=${words[${#words[@]} - 2]}
    # bash replaces only the text after the last of its word-break characters (= and :
    # among them): what stands before it is kept, so it is cut off every answer.
    local breaks=${COMP_WORDBREAKS- $'\t\n'\"\'"><=;|&(:"}
    local kept=$cur
    local i
    for ((i = ${#cur} - 1; i >= 0; i--)); do
        if [[ $breaks == *"${cur:i:1}"* ]]; then
            kept=${cur:0:i+1}
            break
        fi
        ((i == 0)) && kept=""
    done

    # The command word, if one was given, and whether options have ended.
    local command="" ended="" skip="" dir="" w
    for w in "${words[@]:1:${#words[@]}-2}"; do
        if [[ -n $skip ]]; then
            skip=""
        elif [[ -z $ended && ($w == --drive || $w == --dosbox-conf) ]]; then
            skip=1
        elif [[ -z $ended && $w == -- ]]; then
            ended=1
        elif [[ -n $ended || $w != -* ]]; then
            [[ -n $command ]] && dir=$w
            [[ -z $command ]] && command=$w
        fi
    done

    local -a found=()
    local prefix="" value=$cur what=""
    if [[ -z $ended && $prev == --drive ]]; then
        what=drive
    elif [[ -z $ended && $cur == --drive=* ]]; then
        what=drive prefix=--drive= value=${cur#--drive=}
    elif [[ -z $ended && $prev == --dosbox-conf ]]; then
        what=file
    elif [[ -z $ended && $cur == --dosbox-conf=* ]]; then
        what=file prefix=--dosbox-conf= value=${cur#--dosbox-conf=}
    elif [[ -z $ended && $cur == -* ]]; then
        local options="--drive --dosbox-conf --help --version -h -V --"
        [[ $command == install || $command == uninstall ]] && options+=" --dry-run"
        [[ $command == install ]] && options+=" --backup"
        local o
        for o in $options; do
            [[ $o == "$cur"* ]] && found+=("$o")
        done
    elif [[ -z $command ]]; then
        what=command
    elif [[ -z $dir && $command != find ]]; then
        what=folder
    fi

    local -a names=()
    local n
    case $what in
        drive)
            if [[ $value == ?=* ]]; then
                prefix+=${value:0:2}
                value=${value:2}
                what=folder
            else
                for n in {A..Z}; do
                    [[ $n= == "${value^^}"* ]] && found+=("$prefix$n=")
                done
            fi
            ;;
        command)
            for n in status install uninstall find; do
                [[ $n == "$cur"* ]] && found+=("$n")
            done
            ;;
    esac
    case $what in
        folder | file)
            [[ $what == folder ]] && mapfile -t names < <(compgen -d -- "$value")
            [[ $what == file ]] && mapfile -t names < <(compgen -f -- "$value")
            for n in "${names[@]}"; do
                [[ -d ${n/#\~/$HOME} ]] && n+=/
                found+=("$prefix$n")
            done
            ;;
    esac

    COMPREPLY=()
    local nospace=""
    for n in "${found[@]}"; do
        [[ $n == *[=/] ]] && nospace=1
        COMPREPLY+=("${n#"$kept"}")
    done
    [[ -n $nospace ]] && compopt -o nospace 2>/dev/null
    return 0
}
complete -F _vorlan_install vorlan-install
