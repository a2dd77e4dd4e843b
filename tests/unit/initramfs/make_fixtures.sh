#!/bin/sh
# Builds the unpacker's fixtures with the real tools: a newc archive of a
# small tree (a directory with a fixed time, files, two hard links, a
# symbolic link, a FIFO) and the same archive compressed by every method
# the kernel reads, a gzip segment followed by a plain archive that
# overwrites one file, an old-format (070707) archive, and a few raw
# streams for the decoders. Usage: make_fixtures.sh OUTDIR
set -e
out=$1
rm -rf "$out" && mkdir -p "$out"
tree="$out/tree"
mkdir -p "$tree/d"
printf 'alpha\n' >"$tree/d/a"
head -c 70000 /dev/zero | tr '\0' 'z' >"$tree/d/big"
printf 'shared\n' >"$tree/d/h1"
ln "$tree/d/h1" "$tree/d/h2"
ln -s a "$tree/d/s"
mkfifo "$tree/d/p"
touch -h -d @1000000 "$tree/d/a" "$tree/d/s"
touch -d @2000000 "$tree/d"

(cd "$tree" && find d | LC_ALL=C sort | cpio --quiet -o -H newc) >"$out/tree.cpio"
gzip -9 -n -c "$out/tree.cpio" >"$out/tree.cpio.gz"
bzip2 -9 -c "$out/tree.cpio" >"$out/tree.cpio.bz2"
xz --check=crc32 -c "$out/tree.cpio" >"$out/tree.cpio.xz"
xz --format=lzma -c "$out/tree.cpio" >"$out/tree.cpio.lzma"
lz4 -q -l -c "$out/tree.cpio" >"$out/tree.cpio.lz4"
lzop -q -c "$out/tree.cpio" >"$out/tree.cpio.lzo"

# A second archive that rewrites d/a; after the first, compressed, one.
over="$out/over"
mkdir -p "$over/d"
printf 'rewritten\n' >"$over/d/a"
(cd "$over" && echo d/a | cpio --quiet -o -H newc) >"$out/over.cpio"
# Headers start on 4-byte boundaries of the whole image: NULs pad the segment.
size=$(wc -c <"$out/tree.cpio.gz")
{ cat "$out/tree.cpio.gz"; head -c $(((4 - size % 4) % 4)) /dev/zero; cat "$out/over.cpio"; } >"$out/mixed.img"

(cd "$tree" && find d | LC_ALL=C sort | cpio --quiet -o -H odc) >"$out/old.cpio"

# Raw streams for the decoders.
printf 'hello' >"$out/hello"
lzop -q -c <"$out/hello" >"$out/hello.lzo"
gzip -c "$out/hello" >"$out/hello.gz"
bzip2 -c "$out/hello" >"$out/hello.bz2"
cat "$out/hello.bz2" "$out/hello.bz2" >"$out/hello2.bz2"
lz4 -q -l -c "$out/hello" >"$out/hello.lz4"
cat "$out/hello.lz4" "$out/hello.lz4" >"$out/hello2.lz4"
xz --format=lzma -c "$out/hello" >"$out/hello.lzma"
xz --check=crc32 -c "$out/hello" >"$out/hello.xz"
xz -F xz --check=crc32 --delta=dist=1 --lzma2 -c "$out/hello" >"$out/hello-delta.xz"
# An archive cut short (no trailer) inside a compressed segment.
head -c 200 "$out/over.cpio" | gzip -n -c >"$out/notrailer.gz"
