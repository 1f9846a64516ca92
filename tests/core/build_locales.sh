#!/bin/sh
# Builds ru_RU.UTF-8 and de_DE.UTF-8, whose decimal point is a comma, into the folder given, for
# LOCPATH; the machine's own locales stay as they are. A locale built by an earlier run is kept.
set -eu
dir=$1
mkdir -p "$dir"
build() {
    [ -d "$dir/$1.UTF-8" ] && return 0
    rm -rf "$dir/.$1.part"
    localedef -i "$1" -f UTF-8 "$dir/.$1.part"
    mv "$dir/.$1.part" "$dir/$1.UTF-8"
}
build ru_RU &
ru=$!
build de_DE &
de=$!
wait $ru
wait $de
