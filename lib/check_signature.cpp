// SPDX-License-Identifier: GPL-2.0
/* Checking for a signature in I/O memory (an option ROM's, say). */
#include <norva/export.h>
#include <norva/io.h>

extern "C" int check_signature(const volatile void __iomem *io_addr,
			       const unsigned char *signature, int length)
{
	const volatile u8 __iomem *p = (const volatile u8 __iomem *)io_addr;

	while (length--) {
		if (readb(p) != *signature)
			return 0;
		p++;
		signature++;
	}
	return 1;
}
EXPORT_SYMBOL(check_signature);
