/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Device-register accesses. Each access is a single load or store of its
 * width (never split or merged by the compiler). The ordered forms put a
 * read barrier after a read and a write barrier before a write, so that
 * register accesses are ordered against normal memory (DMA buffers); the
 * _relaxed forms have no barrier.
 */
#ifndef _ASM_ARM_IO_H
#define _ASM_ARM_IO_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <asm/barrier.h>

static __always_inline void __raw_writeb(u8 val, volatile void __iomem *addr)
{
	__asm__ __volatile__("strb %1, %0" : "+Qo"(*(volatile u8 __force *)addr) : "r"(val));
}

static __always_inline void __raw_writew(u16 val, volatile void __iomem *addr)
{
	__asm__ __volatile__("strh %1, %0" : "+Q"(*(volatile u16 __force *)addr) : "r"(val));
}

static __always_inline void __raw_writel(u32 val, volatile void __iomem *addr)
{
	__asm__ __volatile__("str %1, %0" : "+Qo"(*(volatile u32 __force *)addr) : "r"(val));
}

static __always_inline u8 __raw_readb(const volatile void __iomem *addr)
{
	u8 val;
	__asm__ __volatile__("ldrb %1, %0" : "+Qo"(*(volatile u8 __force *)addr), "=r"(val));
	return val;
}

static __always_inline u16 __raw_readw(const volatile void __iomem *addr)
{
	u16 val;
	__asm__ __volatile__("ldrh %1, %0" : "+Q"(*(volatile u16 __force *)addr), "=r"(val));
	return val;
}

static __always_inline u32 __raw_readl(const volatile void __iomem *addr)
{
	u32 val;
	__asm__ __volatile__("ldr %1, %0" : "+Qo"(*(volatile u32 __force *)addr), "=r"(val));
	return val;
}

#define __iormb() rmb()
#define __iowmb() wmb()

#define readb_relaxed(c) __raw_readb(c)
#define readw_relaxed(c) __raw_readw(c)
#define readl_relaxed(c) __raw_readl(c)
#define writeb_relaxed(v, c) __raw_writeb(v, c)
#define writew_relaxed(v, c) __raw_writew(v, c)
#define writel_relaxed(v, c) __raw_writel(v, c)

#define readb(c) ({ u8 __v = readb_relaxed(c); __iormb(); __v; })
#define readw(c) ({ u16 __v = readw_relaxed(c); __iormb(); __v; })
#define readl(c) ({ u32 __v = readl_relaxed(c); __iormb(); __v; })
#define writeb(v, c) ({ __iowmb(); writeb_relaxed(v, c); })
#define writew(v, c) ({ __iowmb(); writew_relaxed(v, c); })
#define writel(v, c) ({ __iowmb(); writel_relaxed(v, c); })

/* 32-bit big-endian registers. */
#define ioread32be(p) ({ u32 __v = __builtin_bswap32(__raw_readl(p)); __iormb(); __v; })
#define iowrite32be(v, p) ({ __iowmb(); __raw_writel(__builtin_bswap32(v), p); })

/*
 * String accessors: count items of the given width read from or written to
 * one device address, once per item in buffer order; the buffer may have
 * any alignment. No byte swapping, no barriers.
 */
__BEGIN_DECLS
void __raw_readsb(const volatile void __iomem *addr, void *buf, size_t count);
void __raw_readsw(const volatile void __iomem *addr, void *buf, size_t count);
void __raw_readsl(const volatile void __iomem *addr, void *buf, size_t count);
void __raw_writesb(volatile void __iomem *addr, const void *buf, size_t count);
void __raw_writesw(volatile void __iomem *addr, const void *buf, size_t count);
void __raw_writesl(volatile void __iomem *addr, const void *buf, size_t count);

/*
 * Read-modify-write of a 32-bit register shared by unrelated drivers: the
 * bits in mask take the values of set, atomically against every other user
 * of these two calls and against interrupt handlers. The plain form orders
 * its write after earlier memory accesses.
 */
void atomic_io_modify_relaxed(void __iomem *reg, u32 mask, u32 set);
void atomic_io_modify(void __iomem *reg, u32 mask, u32 set);

/* Byte-at-a-time copies and fill of device memory, barriered per byte. */
void _memcpy_fromio(void *to, const volatile void __iomem *from, size_t count);
void _memcpy_toio(volatile void __iomem *to, const void *from, size_t count);
void _memset_io(volatile void __iomem *dst, int c, size_t count);
/* Machines with an ISA-style bus: its bases and port shift as read-only tunables bus/isa/. */
void register_isa_ports(unsigned int membase, unsigned int portbase, unsigned int portshift);

/* /dev/mem: the range lies in RAM as the direct map covers it (low memory). */
int valid_phys_addr_range(phys_addr_t addr, size_t size);
/* /dev/mem: 1 when the page frame may be accessed (not RAM, not exclusive I/O), else 0. */
int devmem_is_allowed(unsigned long pfn);
__END_DECLS

#endif /* _ASM_ARM_IO_H */
