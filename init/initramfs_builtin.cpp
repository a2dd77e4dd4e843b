// SPDX-License-Identifier: GPL-2.0
/*
 * The archive built into the image: "dev" (0755), "dev/console" (character
 * device 5:1, 0600) and "root" (0700), all owned by 0:0, then the trailer
 * and NUL padding to 512 bytes, so every user space that boots from the
 * root has a console node. The newc bytes are generated at compile time.
 */
#include <norva/init.h>
#include <norva/types.h>
#include <norva/fs.h>

#include "initramfs.h"

namespace {

constexpr unsigned int IRF_SIZE = 512;

struct irf_image {
	char bytes[IRF_SIZE];
};

struct irf_writer {
	irf_image img{};
	unsigned int pos = 0;

	constexpr void put(char c) { img.bytes[pos++] = c; }
	constexpr void hex8(unsigned int v)
	{
		for (int shift = 28; shift >= 0; shift -= 4)
			put("0123456789ABCDEF"[(v >> shift) & 15]);
	}
	/* One member without data: header, name with its NUL, padding to 4 bytes. */
	constexpr void entry(unsigned int ino, unsigned int mode, unsigned int nlink,
			     unsigned int rmajor, unsigned int rminor, const char *name)
	{
		unsigned int namesize = 1;
		while (name[namesize - 1])
			namesize++;
		for (const char *m = "070701"; *m; m++)
			put(*m);
		const unsigned int fields[13] = {ino, mode, 0, 0, nlink, 0, 0, 0, 0,
						 rmajor, rminor, namesize, 0};
		for (unsigned int f : fields)
			hex8(f);
		for (unsigned int i = 0; i < namesize; i++)
			put(name[i]);
		while (pos & 3)
			put('\0');
	}
};

constexpr irf_image make_builtin()
{
	irf_writer w;
	w.entry(1, S_IFDIR | 0755, 2, 0, 0, "dev");
	w.entry(2, S_IFCHR | 0600, 1, 5, 1, "dev/console");
	w.entry(3, S_IFDIR | 0700, 2, 0, 0, "root");
	w.entry(0, 0, 1, 0, 0, "TRAILER!!!");
	return w.img;
}

} // namespace

extern "C" {
__section(".init.ramfs") __used irf_image __irf_image = make_builtin();
}

asm(".globl __irf_start\n"
    ".set __irf_start, __irf_image\n"
    ".globl __irf_end\n"
    ".set __irf_end, __irf_image + 512\n");
