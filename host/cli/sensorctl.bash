# SPDX-License-Identifier: Apache-2.0
# bash completion of sensorctl: options, commands, keys and menu items. The
# tool itself answers ("sensorctl _complete WORDS... PREFIX"), so the words
# are always those of the installed tool and of the work folder's style.

_sensorctl() {
    local line="${COMP_LINE:0:COMP_POINT}"
    local -a words
    read -ra words <<<"$line"
    [[ "$line" =~ [[:space:]]$ ]] && words+=("")
    local cur="${words[${#words[@]}-1]}"

    # Options before the command; those that name the work folder, the
    # channel or the device are passed on, since menu items depend on them.
    local -a pass=() rest=()
    local i=1 opts_done=0
    while ((i < ${#words[@]} - 1)); do
        local w="${words[i]}"
        if ((opts_done == 0)); then
            case "$w" in
            --root | --seed | --channel | --device-type)
                pass+=("$w" "${words[i + 1]}")
                ((i += 2))
                continue
                ;;
            --debug | --clock | --dn | --console)
                ((i += 2))
                continue
                ;;
            --root=* | --seed=* | --channel=* | --device-type=*)
                pass+=("$w")
                ((i++))
                continue
                ;;
            -*)
                ((i++))
                continue
                ;;
            esac
            opts_done=1
        fi
        # A lone "+" starts the next command.
        if [[ "$w" == "+" ]]; then rest=(); else rest+=("$w"); fi
        ((i++))
    done

    # The options, as the commands and their words, come from the tool's
    # own table.
    if ((opts_done == 0)) && [[ "$cur" == -* ]]; then
        mapfile -t COMPREPLY < <(sensorctl _complete "$cur" 2>/dev/null)
        return
    fi
    case "${words[${#words[@]}-2]}" in
    --root | --seed)
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        return
        ;;
    --cert | --key)
        # serve's TLS certificate and key files.
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
        ;;
    esac

    local -a found
    mapfile -t found < <(sensorctl "${pass[@]}" _complete "${rest[@]}" "$cur" 2>/dev/null)
    # bash splits words at "=": complete only the part after it.
    if [[ "$cur" == *=* && "$COMP_WORDBREAKS" == *=* ]]; then
        local strip="${cur%%=*}="
        found=("${found[@]#"$strip"}")
    fi
    COMPREPLY=("${found[@]}")
    if ((${#found[@]} == 1)) && [[ "${found[0]}" == *= ]]; then
        compopt -o nospace 2>/dev/null
    fi
}
complete -F _sensorctl sensorctl
