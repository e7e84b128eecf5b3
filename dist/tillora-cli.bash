# bash completion for tillora-cli. The commands and the options of each are read from the
# program's own --help, once per shell, so the completion follows the version installed.

# Fills _tillora_cli_table with a line "COMMAND<TAB>SUBCOMMAND<TAB>OPTIONS" per command that
# `PROGRAM --help` lists (SUBCOMMAND empty for a command without one), and a line "-<TAB><TAB>
# OPTIONS" of the program's own options.
_tillora_cli_read_help()
{
    local program=$1
    [[ ${_tillora_cli_table_of-} == "$program" ]] && return 0
    _tillora_cli_table=$("$program" --help 2>/dev/null | awk '
        function options(text, found,    option) {
            while (match(text, /--[a-z][a-z0-9-]*/)) {
                option = substr(text, RSTART, RLENGTH)
                if (index(found " ", " " option " ") == 0) found = found " " option
                text = substr(text, RSTART + RLENGTH)
            }
            return found
        }
        function flush(    n, i, s, found) {
            if (group == "") return
            found = options(text, "")
            n = split(subs, s, "|")
            if (n == 0) print group "\t\t" found
            for (i = 1; i <= n; i++) print group "\t" s[i] "\t" found
            group = ""
        }
        /^(Commands|More commands):$/ { flush(); listing = 1; next }
        !listing { own = options($0, own); next }
        /^[ \t]*$/ { flush(); next }
        /^  [a-z]/ {
            flush()
            group = $1
            subs = ($2 ~ /^[a-z][a-z-]*(\|[a-z][a-z-]*)*$/) ? $2 : ""
            text = $0
            next
        }
        { text = text " " $0 }
        END { flush(); print "-\t\t" own }
    ') || return 1
    [[ -n $_tillora_cli_table ]] || return 1
    _tillora_cli_table_of=$program
}

_tillora_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local program=${COMP_WORDS[0]}
    if [[ $program == "~/"* ]]; then
        program=$HOME/${program#"~/"}
    fi
    COMPREPLY=()
    _tillora_cli_read_help "$program" || return 0

    # The command and its sub-command, past the program's own options before them.
    local i=1
    while ((i < COMP_CWORD)) && [[ ${COMP_WORDS[i]} == --* ]]; do
        ((i++))
    done
    local words
    if ((i == COMP_CWORD)); then
        if [[ $cur == -* ]]; then
            words=$(awk -F'\t' '$1 == "-" { print $3 }' <<<"$_tillora_cli_table")
        else
            words=$(awk -F'\t' '$1 != "-" { print $1 }' <<<"$_tillora_cli_table")
        fi
        mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
        return 0
    fi
    local command=${COMP_WORDS[i]} sub=""
    local subs
    subs=$(awk -F'\t' -v c="$command" '$1 == c && $2 != "" { print $2 }' <<<"$_tillora_cli_table")
    if [[ -n $subs ]]; then
        if ((i + 1 == COMP_CWORD)); then
            mapfile -t COMPREPLY < <(compgen -W "$subs" -- "$cur")
            return 0
        fi
        sub=${COMP_WORDS[i + 1]}
    fi

    if [[ $cur == -* ]]; then
        words=$(awk -F'\t' -v c="$command" -v s="$sub" '$1 == c && $2 == s { print $3 }' <<<"$_tillora_cli_table")
        mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
    elif [[ $prev == --books || $prev == --out ]]; then
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
    fi
    # Anything else is a file or a value: the shell's own completion of file names.
    return 0
}

complete -o default -o filenames -F _tillora_cli tillora-cli
