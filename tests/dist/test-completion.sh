#!/usr/bin/env bash
# test-completion.sh COMPLETION PROGRAM: what the bash completion of tillora-cli offers, with
# PROGRAM as the tillora-cli being typed.
set -uo pipefail
# shellcheck source=/dev/null
source "$1"
program=$2
failed=0

# The words offered for the last word of "tillora-cli WORD...", sorted and on one line.
offered() {
  COMP_WORDS=("$program" "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tillora_cli
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' ' -
}

expect() {
  local want=$1
  shift
  local got
  got=$(offered "$@")
  if [[ $got != "$want" ]]; then
    echo "tillora-cli $* <TAB> offered \"$got\", expected \"$want\""
    failed=1
  fi
}

expect "import" im
expect "add list remove select" books ""
expect "list" --yes books li
expect "check" update ""
expect "--help --no --version --yes" --
expect "--statement-account" import --st
expect "--leave-out-problem-lines" import --books /tmp --le
expect "--cashbook" banks link --books /tmp --account 62500012345 --ca
expect "--delete-data" books remove --de
expect "--html" report listing --books /tmp --h

# A folder after --books; a statement file is the shell's own completion of names.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/Acme" && touch "$dir/Acme.csv"
expect "$dir/Acme" import --books "$dir/Ac"
expect "" import --books "$dir/Acme" "$dir/Ac"

# Every command the help lists completes from its name.
while read -r command; do
  got=$(offered "$command")
  if [[ " $got " != *" $command "* ]]; then
    echo "tillora-cli $command <TAB> offered \"$got\": the command $command of --help is not completed"
    failed=1
  fi
done < <("$program" --help | sed -n 's/^  \([a-z][a-z-]*\).*/\1/p' | sort -u)

exit $failed
