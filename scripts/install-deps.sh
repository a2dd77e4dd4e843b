#!/bin/sh
# Installs the build and test tools (Debian packages) and fetches the source
# packages of the libraries the kernel compiles in. Idempotent: a second run
# with everything present does nothing.
set -e

DEPS=${1:-build/deps}
PKGS="gcc-arm-none-eabi binutils-arm-none-eabi qemu-system-arm device-tree-compiler \
cpio gzip bzip2 xz-utils lz4 lzop g++-multilib cmake make python3 googletest \
libclang-rt-14-dev clang-14 lib32z1-dev dpkg-dev qemu-user"

missing=""
for p in $PKGS; do
	dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
	echo "install-deps: installing$missing"
	export DEBIAN_FRONTEND=noninteractive
	apt-get update -qq
	apt-get install -y -qq $missing >/dev/null
fi

# Source packages are fetched with deb-src entries of the same mirror.
add_deb_src() {
	[ -f /etc/apt/sources.list.d/norva-src.sources ] && return 0
	cat >/etc/apt/sources.list.d/norva-src.sources <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
	apt-get update -qq
}

# Downloads a source package's archives into $DEPS/dl (nothing is unpacked).
download_source() {
	mkdir -p "$DEPS/dl"
	(cd "$DEPS/dl" && apt-get source --download-only -qq "$1" >/dev/null 2>&1)
}

# libfdt: from device-tree-compiler's source package; when the mirror lacks
# its archive, from the copy of the same library inside u-boot's. The kernel
# supplies its own libfdt_env.h, so the library's own is left out.
if [ ! -f "$DEPS/libfdt/fdt.c" ]; then
	add_deb_src
	tmp="$DEPS/tmp"
	rm -rf "$tmp" && mkdir -p "$tmp"
	if download_source device-tree-compiler && ls "$DEPS"/dl/device-tree-compiler_*.orig.tar.* >/dev/null 2>&1; then
		tar -xf "$DEPS"/dl/device-tree-compiler_*.orig.tar.* -C "$tmp" --wildcards '*/libfdt/*'
	else
		download_source u-boot
		tar -xf "$DEPS"/dl/u-boot_*.orig.tar.* -C "$tmp" --wildcards '*/scripts/dtc/libfdt/*'
	fi
	mkdir -p "$DEPS/libfdt"
	for f in $(find "$tmp" -path '*libfdt/*' \( -name '*.c' -o -name '*.h' \)); do
		case "$(basename "$f")" in libfdt_env.h) continue ;; esac
		cp "$f" "$DEPS/libfdt/"
	done
	rm -rf "$tmp"
fi


# Unpacks the files matching the patterns from a fetched source archive into
# $DEPS/$dir (flat), e.g. take_from_source zlib zlib '*/inflate.c' ...
take_from_source() {
	pkg=$1 dir=$2
	shift 2
	tmp="$DEPS/tmp"
	rm -rf "$tmp" && mkdir -p "$tmp"
	add_deb_src
	download_source "$pkg"
	tar -xf "$DEPS"/dl/"$pkg"_*.orig.tar.* -C "$tmp" --wildcards "$@"
	mkdir -p "$DEPS/$dir"
	find "$tmp" -type f -exec cp {} "$DEPS/$dir/" \;
	rm -rf "$tmp"
}

# The decompression libraries of the initial RAM file system: zlib's
# inflate, LZ4's block decoder, LZO1X's safe decoder (the library's
# one-file form) and the xz decoder that busybox's source carries.
[ -f "$DEPS/zlib/inflate.c" ] || take_from_source zlib zlib \
	'*/inflate.[ch]' '*/inftrees.[ch]' '*/inffast.[ch]' '*/inffixed.h' \
	'*/zutil.[ch]' '*/zlib.h' '*/zconf.h' '*/adler32.c' '*/crc32.[ch]'
[ -f "$DEPS/lz4/lz4.c" ] || take_from_source lz4 lz4 '*/lib/lz4.[ch]'
[ -f "$DEPS/lzo/lzodefs.h" ] || take_from_source lzo2 lzo '*/minilzo/minilzo.[ch]' '*/include/lzo/lzo*.h'
[ -f "$DEPS/xz/xz_dec_stream.c" ] || take_from_source busybox xz '*/archival/libarchive/unxz/xz.h' \
	'*/archival/libarchive/unxz/xz_[dlps]*'

# The C library and shell of the guest's user programs: Debian's musl and
# static busybox for both ARM float ABIs, downloaded and unpacked (never
# installed: the packages' cross-compiler dependency would bring a hosted
# toolchain). $DEPS/user/<arch> holds each architecture's tree: headers in
# usr/include/arm-linux-musleabi[hf], start files and libc.a in
# usr/lib/arm-linux-musleabi[hf], the shell in bin/busybox.
for arch in armel armhf; do
	ls "$DEPS/user/$arch"/usr/lib/arm-linux-musleabi*/libc.a >/dev/null 2>&1 && [ -x "$DEPS/user/$arch/bin/busybox" ] && continue
	dpkg --print-foreign-architectures | grep -qx "$arch" || { dpkg --add-architecture "$arch"; apt-get update -qq; }
	mkdir -p "$DEPS/dl/$arch" "$DEPS/user/$arch"
	(cd "$DEPS/dl/$arch" && apt-get download -qq musl:"$arch" musl-dev:"$arch" busybox-static:"$arch" >/dev/null 2>&1)
	for deb in "$DEPS/dl/$arch"/*.deb; do
		dpkg-deb -x "$deb" "$DEPS/user/$arch"
	done
done


# The benchmarks (`make bench`, second argument "bench") are 32-bit like the
# host tests and link Google Benchmark from Debian's i386 package.
if [ "$2" = bench ] && ! dpkg-query -W -f='${Status}\n' libbenchmark-dev:i386 2>/dev/null | grep -q "install ok installed"; then
	echo "install-deps: installing libbenchmark-dev:i386"
	export DEBIAN_FRONTEND=noninteractive
	dpkg --add-architecture i386
	apt-get update -qq
	apt-get install -y -qq --no-install-recommends libbenchmark-dev:i386 >/dev/null
fi
