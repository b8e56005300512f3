# bash completion for pomly.
#
# The program lists its own candidates: given the words typed so far and the
# argument --generate-bash-completion last, it prints the commands of that
# level, the flags of the command being typed when the last word begins with
# "-", or the names a flag's value may take when the word follows such a flag;
# a last line ":files" asks for file names too. Nothing here repeats the
# command table, so it can't go stale.

_pomly() {
  local cur words cword
  if declare -F _get_comp_words_by_ref >/dev/null; then
    # bash-completion's reading of the line keeps "--work=50" one word.
    _get_comp_words_by_ref -n =: cur words cword
  else
    cur=${COMP_WORDS[COMP_CWORD]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  fi

  local program=${words[0]}
  if [[ $program == "~/"* ]]; then
    program=$HOME/${program#"~/"}
  fi
  # The words before the cursor, then the one under it when it is a flag
  # being typed. Any other word is sent as an empty one: the program then
  # lists the commands of the level, or the values of the flag before it
  # (not the flags, as it would after a flag such as -d), and a command name
  # typed in full still completes as a name.
  local args=("${words[@]:1:cword-1}")
  if [[ $cur == -* ]]; then
    args+=("$cur")
  else
    args+=("")
  fi

  local candidates files=
  candidates=$("$program" "${args[@]}" --generate-bash-completion 2>/dev/null) || return
  if [[ $candidates == ":files" || $candidates == *$'\n:files' ]]; then
    files=1
    candidates=${candidates%:files}
  fi
  local IFS=$'\n'
  # shellcheck disable=SC2207 # one candidate per line, none with blanks
  COMPREPLY=($(compgen -W "$candidates" -- "$cur"))
  if [[ $files ]]; then
    if declare -F _filedir >/dev/null; then
      _filedir  # bash-completion's: quoting, ~ and directories done right
    else
      compopt -o filenames
      # shellcheck disable=SC2207
      COMPREPLY+=($(compgen -f -- "$cur"))
    fi
  fi
}

# Where pomly offers nothing (a date, a number, a tag), nothing is completed.
complete -F _pomly pomly
