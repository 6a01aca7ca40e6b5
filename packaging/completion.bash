# Bash completion for zufra-draw and zufra-walk: their options, zufra-walk's
# shapes and layouts, and file names. Installed once under each tool's name
# in bash-completion's completions folder, which loads it at the first
# completion of either; it needs nothing from bash-completion itself.

# The shapes and layouts, as `zufra-walk --help` lists them (a test keeps
# them the same).
_zufra_walk_shapes='random box spiral comb straight turns wide two_lines u_turns lattice column'
_zufra_walk_layouts='lines spaced packed zeros blank crlf tabs mixed'

# COMPREPLY: the words of $1 that start with $2.
_zufra_words() {
  mapfile -t COMPREPLY < <(compgen -W "$1" -- "$2")
}

# COMPREPLY: the file names that start with $1, shown and quoted as names.
_zufra_files() {
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$1")
}

# Sets `cur` to the word being completed, `option` to the option whose
# value it is (-o for -o NAME, --output for --output=NAME, which arrives as
# three words where '=' breaks words) or empty, `operands` to the number of
# operands before it, and `ended` to 1 after `--`. $1: the options that take
# a value.
_zufra_scan() {
  local takes_value=$1 i word
  cur=${COMP_WORDS[COMP_CWORD]}
  [[ $cur == = ]] && cur=
  option=
  operands=0
  ended=0
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if ((ended)); then
      ((operands += 1))
    elif [[ " $takes_value " == *" $word "* ]]; then
      if [[ ${COMP_WORDS[i + 1]} == = ]]; then ((i += 2)); else ((i += 1)); fi
      if ((i >= COMP_CWORD)); then
        option=$word
        return
      fi
    elif [[ $word == -- ]]; then
      ended=1
    elif [[ $word != -?* ]]; then
      ((operands += 1))
    fi
  done
}

_zufra_draw() {
  local cur option operands ended
  COMPREPLY=()
  _zufra_scan '-o --output --region'
  case $option in
  -o | --output) _zufra_files "$cur" ;;
  --region) ;; # X0:X1,Y0:Y1: nothing to offer
  *)
    if ((!ended)) && [[ $cur == -* ]]; then
      _zufra_words '-o --output --region -h --help --version --' "$cur"
    elif ((operands == 0)); then
      _zufra_files "$cur"
    fi
    ;;
  esac
}

_zufra_walk() {
  local cur option operands ended
  COMPREPLY=()
  _zufra_scan '-o --output'
  case $option in
  -o | --output) _zufra_files "$cur" ;;
  *)
    if ((!ended)) && [[ $cur == -* ]]; then
      _zufra_words '-o --output -h --help --version --' "$cur"
    elif ((operands == 0)); then
      _zufra_words "$_zufra_walk_shapes" "$cur"
    elif ((operands == 3)); then
      _zufra_words "$_zufra_walk_layouts" "$cur"
    fi
    ;;
  esac
}

complete -F _zufra_draw zufra-draw
complete -F _zufra_walk zufra-walk
