#!/bin/sh
# page_dict.sh PUNCTUATION REGISTRY: the page dictionary, the punctuation file then every keyword
# of the registry (the first word of each row) in libFuzzer's quoted form.
cat "$1"
awk '!/^#/ && NF && $1 != "include" { printf "\"%s\"\n", $1 }' "$2" | sort -u
