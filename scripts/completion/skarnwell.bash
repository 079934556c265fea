# bash completion for skarnwell.
#
# The candidates come from the program itself (SKARNWELL_COMPLETE=bash), so
# they always match its options; it also lists libvirt URIs for --libvirt-uri.
# Where it offers nothing (file names for --outfile, values, leftover words)
# bash's default completion applies.

# Fills _skarnwell_words with the words of the command line up to the cursor,
# as the program will see them. Bash splits words at "=" and ":" as well as
# at blanks, so pieces that no blank parts are joined again. Fails when the
# line does not match COMP_WORDS.
_skarnwell_split() {
  local line=${COMP_LINE:0:COMP_POINT} blank word i
  line=${line#"${line%%[![:space:]]*}"}
  [[ $line == "${COMP_WORDS[0]}"* ]] || return 1
  line=${line#"${COMP_WORDS[0]}"}
  _skarnwell_words=()
  for ((i = 1; i <= COMP_CWORD; i++)); do
    blank=${line%%[![:space:]]*}
    line=${line#"$blank"}
    if ((i == COMP_CWORD)); then
      word=$line
    else
      word=${COMP_WORDS[i]}
      [[ $line == "$word"* ]] || return 1
      line=${line#"$word"}
    fi
    if [[ -z $blank && ${#_skarnwell_words[@]} -gt 0 ]]; then
      _skarnwell_words[-1]+=$word
    else
      _skarnwell_words+=("$word")
    fi
  done
}

_skarnwell() {
  local cmd=$1
  [[ $cmd == "~/"* ]] && cmd=$HOME/${cmd#"~/"}
  local -a _skarnwell_words
  _skarnwell_split || _skarnwell_words=("${COMP_WORDS[@]:1:COMP_CWORD-1}" "$2")
  mapfile -t COMPREPLY < <(SKARNWELL_COMPLETE=bash "$cmd" "${_skarnwell_words[@]}" 2>/dev/null)
  # The candidates are whole words; bash replaces only the piece after the
  # last "=" or ":" of the word being typed (its $2).
  local typed=${_skarnwell_words[-1]}
  if [[ $typed == *"$2" ]]; then
    local head=${typed%"$2"}
    [[ -n $head ]] && COMPREPLY=("${COMPREPLY[@]#"$head"}")
  fi
  # An option that takes its value after "=": no blank behind it.
  if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]]; then
    compopt -o nospace 2>/dev/null
  fi
  return 0
}

complete -o default -F _skarnwell skarnwell
