/*
 * Host test double: device-register accesses. Every access goes through the
 * device-memory double (tests/host/doubles/mmio.cpp): addresses inside a
 * fixmap slot reach the register model a test attached at the slot's
 * physical address; any other address is plain memory.
 */
#ifndef _HOST_ASM_IO_H
#define _HOST_ASM_IO_H

#include <norva/compiler.h>
#include <norva/types.h>

__BEGIN_DECLS
u32 host_mmio_read(const volatile void __iomem *addr, unsigned int width);
void host_mmio_write(volatile void __iomem *addr, u32 val, unsigned int width);
__END_DECLS

#define __raw_readb(a) ((u8)host_mmio_read((a), 1))
#define __raw_readw(a) ((u16)host_mmio_read((a), 2))
#define __raw_readl(a) ((u32)host_mmio_read((a), 4))
#define __raw_writeb(v, a) host_mmio_write((a), (u8)(v), 1)
#define __raw_writew(v, a) host_mmio_write((a), (u16)(v), 2)
#define __raw_writel(v, a) host_mmio_write((a), (u32)(v), 4)

#define readb_relaxed(a) __raw_readb(a)
#define readw_relaxed(a) __raw_readw(a)
#define readl_relaxed(a) __raw_readl(a)
#define writeb_relaxed(v, a) __raw_writeb(v, a)
#define writew_relaxed(v, a) __raw_writew(v, a)
#define writel_relaxed(v, a) __raw_writel(v, a)

#define readb(a) __raw_readb(a)
#define readw(a) __raw_readw(a)
#define readl(a) __raw_readl(a)
#define writeb(v, a) __raw_writeb(v, a)
#define writew(v, a) __raw_writew(v, a)
#define writel(v, a) __raw_writel(v, a)

#define ioread32be(a) __builtin_bswap32(__raw_readl(a))
#define iowrite32be(v, a) __raw_writel(__builtin_bswap32(v), a)

#endif
