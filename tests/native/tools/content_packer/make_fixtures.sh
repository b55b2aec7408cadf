#!/bin/sh
# Builds the small content folders that the generated-table tests pack at build time:
#   one/    a single file
#   empty/  no file at all
#   names/  file names the generated C++ must escape: quotes, backslashes, question marks,
#           tabs, spaces, percent signs, non-ASCII letters, hidden files
set -eu
out="$1"
rm -rf "$out/one" "$out/empty" "$out/names"
mkdir -p "$out/one" "$out/empty" "$out/names/deep/er/still" "$out/names/.hidden"
printf '<!DOCTYPE html><title>only</title>' > "$out/one/index.html"
cd "$out/names"
printf '<!DOCTYPE html><title>names</title>' > index.html
printf 'quote' > 'quote".txt'
printf 'backslash' > 'back\slash.txt'
printf 'question' > 'what??=.txt'
printf 'tab' > "$(printf 'tab\tname.txt')"
printf 'space' > 'space name.txt'
printf 'percent' > 'percent%41.txt'
printf 'accent' > "$(printf 'caf\303\251.txt')"
printf 'octal' > '\101\060.txt'
printf 'hidden' > .hidden/.dot
printf 'deep' > deep/er/still/file.js
: > empty.wav
