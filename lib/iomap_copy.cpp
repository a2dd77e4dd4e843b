// SPDX-License-Identifier: GPL-2.0
/*
 * Copies between kernel memory and I/O memory in 32-bit words, one raw
 * access per word in increasing address order, without barriers: for
 * devices whose buffers take whole words only.
 */
#include <norva/export.h>
#include <norva/io.h>

extern "C" {

void __iowrite32_copy(void __iomem *to, const void *from, size_t count)
{
	u32 __iomem *dst = (u32 __iomem *)to;
	const u32 *src = (const u32 *)from;
	const u32 *end = src + count;

	while (src < end)
		__raw_writel(*src++, dst++);
}
EXPORT_SYMBOL_GPL(__iowrite32_copy);

void __ioread32_copy(void *to, const void __iomem *from, size_t count)
{
	u32 *dst = (u32 *)to;
	const u32 __iomem *src = (const u32 __iomem *)from;
	const u32 __iomem *end = src + count;

	while (src < end)
		*dst++ = __raw_readl(src++);
}
EXPORT_SYMBOL_GPL(__ioread32_copy);

void __iowrite64_copy(void __iomem *to, const void *from, size_t count)
{
	__iowrite32_copy(to, from, count * 2);
}
EXPORT_SYMBOL_GPL(__iowrite64_copy);

} /* extern "C" */
