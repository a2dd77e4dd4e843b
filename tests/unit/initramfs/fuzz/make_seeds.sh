#!/bin/sh
# The fuzzer's seeds from the fixtures: archives behind a 0 byte (unpack),
# streams behind their decoder's number. Usage: make_seeds.sh FIXTURES OUTDIR
set -e
fx=$1 out=$2
mkdir -p "$out"
for f in tree.cpio mixed.img old.cpio tree.cpio.gz; do
	{ printf '\000'; cat "$fx/$f"; } >"$out/u-$f"
done
n=1
for e in gz bz2 lzma xz lzo lz4; do
	{ printf "\\$(printf %o $n)"; cat "$fx/hello.$e"; } >"$out/d-$e"
	n=$((n + 1))
done
