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


# The benchmarks (`make bench`, second argument "bench") are 32-bit like the
# host tests and link Google Benchmark from Debian's i386 package.
if [ "$2" = bench ] && ! dpkg-query -W -f='${Status}\n' libbenchmark-dev:i386 2>/dev/null | grep -q "install ok installed"; then
	echo "install-deps: installing libbenchmark-dev:i386"
	export DEBIAN_FRONTEND=noninteractive
	dpkg --add-architecture i386
	apt-get update -qq
	apt-get install -y -qq --no-install-recommends libbenchmark-dev:i386 >/dev/null
fi
