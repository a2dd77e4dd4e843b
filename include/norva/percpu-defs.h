/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Per-CPU variables. A variable defined with DEFINE_PER_CPU lives in the
 * image's per-CPU section; at start-up every possible CPU gets a copy of that
 * section, and the copy of CPU c lies at the variable's address plus
 * per_cpu_offset(c). Pointers from the per-CPU allocator work the same way.
 *
 *   per_cpu(var, cpu), per_cpu_ptr(ptr, cpu)   a given CPU's copy
 *   this_cpu_ptr(ptr), raw_cpu_ptr(ptr)         the running CPU's copy
 *   this_cpu_read/write/add/sub/inc/dec/and/or/xchg/cmpxchg(var, ...)
 *       one operation on the running CPU's copy, safe against interrupts
 *       and migration; __this_cpu_* and raw_cpu_* are the same for callers
 *       that already run with interrupts or preemption disabled.
 *   get_cpu_var(var)/put_cpu_var(var), get_cpu_ptr(ptr)/put_cpu_ptr(ptr)
 *       the running CPU's copy with preemption disabled in between.
 */
#ifndef _NORVA_PERCPU_DEFS_H
#define _NORVA_PERCPU_DEFS_H

#include <norva/compiler.h>
#include <norva/export.h>
#include <norva/irqflags.h>
#include <norva/preempt.h>
#include <asm/percpu.h>

#define PER_CPU_BASE_SECTION ".data..percpu"
#define PER_CPU_SHARED_ALIGNED_SECTION "..shared_aligned"
#define PER_CPU_ALIGNED_SECTION "..shared_aligned"
#define PER_CPU_FIRST_SECTION "..first"
#define PER_CPU_CACHE_BYTES 64

#define __PCPU_ATTRS(sec) __percpu __attribute__((section(PER_CPU_BASE_SECTION sec)))

#define DECLARE_PER_CPU_SECTION(type, name, sec) extern __PCPU_ATTRS(sec) __typeof__(type) name
#define DEFINE_PER_CPU_SECTION(type, name, sec) __PCPU_ATTRS(sec) __typeof__(type) name

#define DECLARE_PER_CPU(type, name) DECLARE_PER_CPU_SECTION(type, name, "")
#define DEFINE_PER_CPU(type, name) DEFINE_PER_CPU_SECTION(type, name, "")

#define DECLARE_PER_CPU_FIRST(type, name) DECLARE_PER_CPU_SECTION(type, name, PER_CPU_FIRST_SECTION)
#define DEFINE_PER_CPU_FIRST(type, name) DEFINE_PER_CPU_SECTION(type, name, PER_CPU_FIRST_SECTION)

#define DECLARE_PER_CPU_SHARED_ALIGNED(type, name) \
	DECLARE_PER_CPU_SECTION(type, name, PER_CPU_SHARED_ALIGNED_SECTION) __aligned(PER_CPU_CACHE_BYTES)
#define DEFINE_PER_CPU_SHARED_ALIGNED(type, name) \
	DEFINE_PER_CPU_SECTION(type, name, PER_CPU_SHARED_ALIGNED_SECTION) __aligned(PER_CPU_CACHE_BYTES)
#define DECLARE_PER_CPU_ALIGNED(type, name) \
	DECLARE_PER_CPU_SECTION(type, name, PER_CPU_ALIGNED_SECTION) __aligned(PER_CPU_CACHE_BYTES)
#define DEFINE_PER_CPU_ALIGNED(type, name) \
	DEFINE_PER_CPU_SECTION(type, name, PER_CPU_ALIGNED_SECTION) __aligned(PER_CPU_CACHE_BYTES)

#define DECLARE_PER_CPU_PAGE_ALIGNED(type, name) \
	DECLARE_PER_CPU_SECTION(type, name, "..page_aligned") __aligned(4096)
#define DEFINE_PER_CPU_PAGE_ALIGNED(type, name) \
	DEFINE_PER_CPU_SECTION(type, name, "..page_aligned") __aligned(4096)

#define DECLARE_PER_CPU_READ_MOSTLY(type, name) DECLARE_PER_CPU_SECTION(type, name, "..read_mostly")
#define DEFINE_PER_CPU_READ_MOSTLY(type, name) DEFINE_PER_CPU_SECTION(type, name, "..read_mostly")

#define EXPORT_PER_CPU_SYMBOL(var) EXPORT_SYMBOL(var)
#define EXPORT_PER_CPU_SYMBOL_GPL(var) EXPORT_SYMBOL_GPL(var)

/*
 * Adds an offset to a per-CPU pointer. The addition goes through an empty
 * asm so that the compiler cannot reason about which object the result
 * points into (the copy is not the object the symbol names).
 */
#define SHIFT_PERCPU_PTR(__p, __offset)                                      \
	({                                                                   \
		unsigned long __pcpu_ptr;                                    \
		__asm__("" : "=r"(__pcpu_ptr) : "0"((unsigned long)(__p)));  \
		(__typeof__(*(__p)) __kernel __force *)(__pcpu_ptr + (__offset)); \
	})

#define per_cpu_ptr(ptr, cpu) SHIFT_PERCPU_PTR((ptr), per_cpu_offset((cpu)))
#define raw_cpu_ptr(ptr) SHIFT_PERCPU_PTR((ptr), __my_cpu_offset)
#define this_cpu_ptr(ptr) raw_cpu_ptr(ptr)
#define per_cpu(var, cpu) (*per_cpu_ptr(&(var), cpu))

#define get_cpu_var(var)                 \
	(*({                             \
		preempt_disable();       \
		this_cpu_ptr(&(var));    \
	}))
#define put_cpu_var(var)                 \
	do {                             \
		(void)&(var);            \
		preempt_enable();        \
	} while (0)
#define get_cpu_ptr(var)                 \
	({                               \
		preempt_disable();       \
		this_cpu_ptr(var);       \
	})
#define put_cpu_ptr(var)                 \
	do {                             \
		(void)(var);             \
		preempt_enable();        \
	} while (0)

/* Operations on the running CPU's copy; the caller keeps the CPU. */
#define raw_cpu_read(pcp) (*raw_cpu_ptr(&(pcp)))
#define raw_cpu_write(pcp, val) ((void)(*raw_cpu_ptr(&(pcp)) = (val)))
#define raw_cpu_add(pcp, val) ((void)(*raw_cpu_ptr(&(pcp)) += (val)))
#define raw_cpu_sub(pcp, val) raw_cpu_add(pcp, -(val))
#define raw_cpu_inc(pcp) raw_cpu_add(pcp, 1)
#define raw_cpu_dec(pcp) raw_cpu_sub(pcp, 1)
#define raw_cpu_and(pcp, val) ((void)(*raw_cpu_ptr(&(pcp)) &= (val)))
#define raw_cpu_or(pcp, val) ((void)(*raw_cpu_ptr(&(pcp)) |= (val)))
#define raw_cpu_add_return(pcp, val) (*raw_cpu_ptr(&(pcp)) += (val))
#define raw_cpu_xchg(pcp, nval)                                  \
	({                                                       \
		__typeof__(pcp) *__xp = raw_cpu_ptr(&(pcp));     \
		__typeof__(pcp) __old = *__xp;                   \
		*__xp = (nval);                                  \
		__old;                                           \
	})
#define raw_cpu_cmpxchg(pcp, oval, nval)                         \
	({                                                       \
		__typeof__(pcp) *__cp = raw_cpu_ptr(&(pcp));     \
		__typeof__(pcp) __ret = *__cp;                   \
		if (__ret == (oval))                             \
			*__cp = (nval);                          \
		__ret;                                           \
	})

#define __this_cpu_read(pcp) raw_cpu_read(pcp)
#define __this_cpu_write(pcp, val) raw_cpu_write(pcp, val)
#define __this_cpu_add(pcp, val) raw_cpu_add(pcp, val)
#define __this_cpu_sub(pcp, val) raw_cpu_sub(pcp, val)
#define __this_cpu_inc(pcp) raw_cpu_inc(pcp)
#define __this_cpu_dec(pcp) raw_cpu_dec(pcp)
#define __this_cpu_and(pcp, val) raw_cpu_and(pcp, val)
#define __this_cpu_or(pcp, val) raw_cpu_or(pcp, val)
#define __this_cpu_add_return(pcp, val) raw_cpu_add_return(pcp, val)
#define __this_cpu_xchg(pcp, nval) raw_cpu_xchg(pcp, nval)
#define __this_cpu_cmpxchg(pcp, oval, nval) raw_cpu_cmpxchg(pcp, oval, nval)

/*
 * The same with interrupts masked around the operation: the CPU cannot
 * change, and an interrupt handler on this CPU sees it whole.
 */
#define __pcpu_irqsafe(expr)                 \
	({                                   \
		unsigned long __pcpu_flags;  \
		local_irq_save(__pcpu_flags);\
		auto __pcpu_ret = (expr);    \
		local_irq_restore(__pcpu_flags); \
		__pcpu_ret;                  \
	})
#define __pcpu_irqsafe_void(stmt)            \
	do {                                 \
		unsigned long __pcpu_flags;  \
		local_irq_save(__pcpu_flags);\
		stmt;                        \
		local_irq_restore(__pcpu_flags); \
	} while (0)

#define this_cpu_read(pcp) __pcpu_irqsafe(raw_cpu_read(pcp))
#define this_cpu_write(pcp, val) __pcpu_irqsafe_void(raw_cpu_write(pcp, val))
#define this_cpu_add(pcp, val) __pcpu_irqsafe_void(raw_cpu_add(pcp, val))
#define this_cpu_sub(pcp, val) __pcpu_irqsafe_void(raw_cpu_sub(pcp, val))
#define this_cpu_inc(pcp) this_cpu_add(pcp, 1)
#define this_cpu_dec(pcp) this_cpu_sub(pcp, 1)
#define this_cpu_and(pcp, val) __pcpu_irqsafe_void(raw_cpu_and(pcp, val))
#define this_cpu_or(pcp, val) __pcpu_irqsafe_void(raw_cpu_or(pcp, val))
#define this_cpu_add_return(pcp, val) __pcpu_irqsafe(raw_cpu_add_return(pcp, val))
#define this_cpu_inc_return(pcp) this_cpu_add_return(pcp, 1)
#define this_cpu_dec_return(pcp) this_cpu_add_return(pcp, -1)
#define this_cpu_xchg(pcp, nval) __pcpu_irqsafe(raw_cpu_xchg(pcp, nval))
#define this_cpu_cmpxchg(pcp, oval, nval) __pcpu_irqsafe(raw_cpu_cmpxchg(pcp, oval, nval))

#endif /* _NORVA_PERCPU_DEFS_H */
