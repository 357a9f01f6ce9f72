# SPDX-License-Identifier: LGPL-2.1-or-later
# bash completion for torvelctl. The words come from torvelctl itself (torvelctl __complete WORDS...),
# which reads its command table, the settings, the models and the cards present, so the completion
# follows the program it completes.
_torvelctl() {
    local cur words cword
    if declare -F _get_comp_words_by_ref >/dev/null; then
        _get_comp_words_by_ref -n : cur words cword  # VID_F:PID_F01 stays one word
    else
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
        cur=${COMP_WORDS[COMP_CWORD]}
    fi
    # The program as typed (a build tree's too), else the one on the PATH.
    local program=${words[0]}
    command -v "$program" >/dev/null 2>&1 || program=torvelctl

    local -a offered
    mapfile -t offered < <("$program" __complete "${words[@]:1:cword}" 2>/dev/null)
    COMPREPLY=()
    local word
    for word in "${offered[@]}"; do
        case $word in
            @file) mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -f -- "$cur"); compopt -o filenames 2>/dev/null ;;
            @dir) mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -d -- "$cur"); compopt -o filenames 2>/dev/null ;;
            *) COMPREPLY+=("$word") ;;
        esac
    done
    if declare -F __ltrim_colon_completions >/dev/null; then __ltrim_colon_completions "$cur"; fi
}
complete -F _torvelctl torvelctl
