// SPDX-License-Identifier: GPL-2.0
/*
 * Device-register helpers beyond single accesses: a locked read-modify-write
 * of registers shared by unrelated drivers, and byte-wise copies and fills
 * of device memory with a barrier per byte (correct for any device width
 * and alignment; bulk transfers use the string accessors).
 */
#include <norva/compiler.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/spinlock.h>
#include <norva/sysctl.h>
#include <norva/types.h>
#include <asm/barrier.h>
#include <asm/io.h>

/* Provided by the outer-cache code (sync and SoC hook), bound weakly until it is built. */
extern "C" void arm_heavy_mb(void) __weak;

static inline void io_write_barrier(void)
{
	wmb();
	if (arm_heavy_mb)
		arm_heavy_mb();
}

/* One lock for every shared-register update in the system. */
DEFINE_RAW_SPINLOCK(__io_lock);

static inline u32 io_modify(void __iomem *reg, u32 mask, u32 set)
{
	u32 value = readl_relaxed(reg);
	return value ^ ((value ^ set) & mask);
}

extern "C" void atomic_io_modify_relaxed(void __iomem *reg, u32 mask, u32 set)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&__io_lock, flags);
	writel_relaxed(io_modify(reg, mask, set), reg);
	raw_spin_unlock_irqrestore(&__io_lock, flags);
}
EXPORT_SYMBOL(atomic_io_modify_relaxed);

extern "C" void atomic_io_modify(void __iomem *reg, u32 mask, u32 set)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&__io_lock, flags);
	u32 value = io_modify(reg, mask, set);
	io_write_barrier();
	writel_relaxed(value, reg);
	raw_spin_unlock_irqrestore(&__io_lock, flags);
}
EXPORT_SYMBOL(atomic_io_modify);

extern "C" void _memcpy_fromio(void *to, const volatile void __iomem *from, size_t count)
{
	u8 *d = (u8 *)to;
	const volatile u8 __iomem *s = (const volatile u8 __iomem *)from;

	while (count--) {
		*d++ = __raw_readb(s++);
		rmb();
	}
}
EXPORT_SYMBOL(_memcpy_fromio);

extern "C" void _memcpy_toio(volatile void __iomem *to, const void *from, size_t count)
{
	volatile u8 __iomem *d = (volatile u8 __iomem *)to;
	const u8 *s = (const u8 *)from;

	while (count--) {
		io_write_barrier();
		__raw_writeb(*s++, d++);
	}
}
EXPORT_SYMBOL(_memcpy_toio);

extern "C" void _memset_io(volatile void __iomem *dst, int c, size_t count)
{
	volatile u8 __iomem *d = (volatile u8 __iomem *)dst;

	while (count--) {
		io_write_barrier();
		__raw_writeb((u8)c, d++);
	}
}
EXPORT_SYMBOL(_memset_io);

/* The legacy bus parameters, 0 until a machine registers them. */
static unsigned int isa_membase, isa_portbase, isa_portshift;

static struct ctl_table ctl_isa_vars[] = {
	{.procname = "membase", .data = &isa_membase, .maxlen = sizeof(isa_membase), .mode = 0444,
	 .proc_handler = proc_dointvec},
	{.procname = "portbase", .data = &isa_portbase, .maxlen = sizeof(isa_portbase), .mode = 0444,
	 .proc_handler = proc_dointvec},
	{.procname = "portshift", .data = &isa_portshift, .maxlen = sizeof(isa_portshift),
	 .mode = 0444, .proc_handler = proc_dointvec},
	{},
};

static struct ctl_table_header *isa_sysctl_header;

static struct ctl_table ctl_isa[] = {
	{.procname = "isa", .mode = 0555, .child = ctl_isa_vars},
	{},
};

static struct ctl_table ctl_bus[] = {
	{.procname = "bus", .mode = 0555, .child = ctl_isa},
	{},
};

/* Start-up only; the registration is kept for good. */
extern "C" void __init register_isa_ports(unsigned int membase, unsigned int portbase,
					  unsigned int portshift)
{
	isa_membase = membase;
	isa_portbase = portbase;
	isa_portshift = portshift;
	isa_sysctl_header = register_sysctl_table(ctl_bus);
}
