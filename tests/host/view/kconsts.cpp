// The kernel's constants that the host tests' views use, taken from the
// kernel's own headers. Compiled to assembly with the kernel's flags, each
// KCONST leaves a marker line from which scripts/host-consts.py writes
// kconsts.h, which the tests include instead of typing the values out.
#include <norva/clocksource.h>
#include <norva/console.h>
#include <norva/gfp.h>
#include <norva/hexdump.h>
#include <norva/idr.h>
#include <norva/interrupt.h>
#include <norva/irq.h>
#include <norva/irqreturn.h>
#include <norva/errno.h>
#include <norva/mmzone.h>
#include <norva/radix-tree.h>
#include <norva/serial_core.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/string_helpers.h>
#include <norva/vm_event_item.h>
#include <norva/vmalloc.h>
#include <norva/wait.h>
#include <asm/page.h>

#include "../../../kernel/irq/internals.h"
#include "../../../kernel/printk/internal.h"

#define KCONST(type, name) \
	asm volatile(".ascii \"@@KCONST " #name " %c0 " #type "\\n\"" : : "i"((long)(name)))
/* The value of name under another name (for enumerators the views restate). */
#define KCONST_AS(type, alias, name) \
	asm volatile(".ascii \"@@KCONST " #alias " %c0 " #type "\\n\"" : : "i"((long)(name)))

void kconsts(void)
{
	/* Allocation flags: the modifiers, then the combinations. */
	KCONST(unsigned int, __GFP_DMA);
	KCONST(unsigned int, __GFP_HIGHMEM);
	KCONST(unsigned int, __GFP_DMA32);
	KCONST(unsigned int, __GFP_MOVABLE);
	KCONST(unsigned int, __GFP_RECLAIMABLE);
	KCONST(unsigned int, __GFP_HIGH);
	KCONST(unsigned int, __GFP_NOWARN);
	KCONST(unsigned int, __GFP_NOFAIL);
	KCONST(unsigned int, __GFP_COMP);
	KCONST(unsigned int, __GFP_ZERO);
	KCONST(unsigned int, __GFP_ATOMIC);
	KCONST(unsigned int, GFP_KERNEL);
	KCONST(unsigned int, GFP_ATOMIC);
	KCONST(unsigned int, GFP_NOWAIT);
	KCONST(unsigned int, GFP_NOFS);
	KCONST(unsigned int, GFP_DMA);
	KCONST(unsigned int, GFP_DMA32);
	KCONST(unsigned int, GFP_HIGHUSER_MOVABLE);

	/* Object-cache flags. */
	KCONST(unsigned int, SLAB_POISON);
	KCONST(unsigned int, SLAB_HWCACHE_ALIGN);
	KCONST(unsigned int, SLAB_RECLAIM_ACCOUNT);
	KCONST(unsigned int, SLAB_PANIC);

	/* Kinds of vmalloc areas and of their records. */
	KCONST(unsigned long, VM_AREA_IOREMAP);
	KCONST(unsigned long, VM_AREA_ALLOC);
	KCONST(unsigned long, VM_AREA_MAP);
	KCONST(unsigned long, VM_AREA_USERMAP);
	KCONST(unsigned long, VM_AREA_NO_GUARD);
	KCONST(unsigned long, VMAP_AREA_LAZY_FREE);
	KCONST(unsigned long, VMAP_AREA_VM);

	/* Per-node page counters. */
	KCONST(int, NR_SLAB_RECLAIMABLE);
	KCONST(int, NR_SLAB_UNRECLAIMABLE);

	KCONST(unsigned long, PAGE_SIZE);
	KCONST(int, PAGE_SHIFT);

	/* Radix-tree and IDR root flags and entry encodings. */
	KCONST(unsigned int, ROOT_IS_IDR);
	KCONST(unsigned int, ROOT_TAG_SHIFT);
	KCONST(unsigned int, IDR_RT_MARKER);
	KCONST(int, RADIX_TREE_MAX_TAGS);
	KCONST(unsigned long, RADIX_TREE_INTERNAL_NODE);
	KCONST(int, RADIX_TREE_EXCEPTIONAL_ENTRY);
	KCONST(int, RADIX_TREE_EXCEPTIONAL_SHIFT);
	KCONST(unsigned int, RADIX_TREE_ITER_TAGGED);
	KCONST(unsigned int, RADIX_TREE_ITER_CONTIG);

	/* Task states, wait-entry flags, the endless timeout, the restart error. */
	KCONST(long, ST_RUN);
	KCONST(long, ST_SLEEP);
	KCONST(long, ST_DEEP);
	KCONST(long, ST_STOPPED);
	KCONST(long, ST_DEAD);
	KCONST(long, ST_KILLABLE);
	KCONST(long, ST_WAKING);
	KCONST(long, ST_NEW);
	KCONST(long, ST_NORMAL);
	KCONST(unsigned int, WQE_EXCLUSIVE);
	KCONST(unsigned int, WQE_WOKEN);
	KCONST(unsigned int, WQE_BOOKMARK);
	KCONST(long, MAX_SCHEDULE_TIMEOUT);
	KCONST(int, ERESTARTSYS);

	/* Log record flags, console flags, early-console I/O types (the views' names). */
	KCONST_AS(int, K_LOG_NEWLINE, LOG_NEWLINE);
	KCONST_AS(int, K_LOG_PREFIX, LOG_PREFIX);
	KCONST_AS(int, K_LOG_CONT, LOG_CONT);
	KCONST_AS(int, CON_REPLAY, CONSOLE_FLAG_REPLAY);
	KCONST_AS(int, CON_PREFERRED, CONSOLE_FLAG_PREFERRED);
	KCONST_AS(int, CON_ENABLED, CONSOLE_FLAG_ENABLED);
	KCONST_AS(int, CON_BOOT, CONSOLE_FLAG_BOOT);
	KCONST_AS(int, CON_ANYTIME, CONSOLE_FLAG_ANYTIME);
	KCONST_AS(int, CON_EXTENDED, CONSOLE_FLAG_EXTENDED);
	KCONST_AS(int, IOTYPE_PORT, UART_IOTYPE_PORT);
	KCONST_AS(int, IOTYPE_MEM, UART_IOTYPE_MEM);
	KCONST_AS(int, IOTYPE_MEM32, UART_IOTYPE_MEM32);
	KCONST_AS(int, IOTYPE_MEM32BE, UART_IOTYPE_MEM32BE);
	KCONST_AS(int, IOTYPE_MEM16, UART_IOTYPE_MEM16);

	/* Interrupts: handler results, line settings, request, chip, state and core flags. */
	KCONST(int, IRQ_NONE);
	KCONST(int, IRQ_HANDLED);
	KCONST(int, IRQ_WAKE_THREAD);
	KCONST(unsigned long, IRQ_TYPE_EDGE_RISING);
	KCONST(unsigned long, IRQ_TYPE_LEVEL_HIGH);
	KCONST(unsigned long, IRQ_NOAUTOEN);
	KCONST(unsigned long, IRQ_LEVEL);
	KCONST(unsigned long, IRQ_NOREQUEST);
	KCONST(unsigned long, IRQ_REQ_SHARED);
	KCONST(unsigned long, IRQ_REQ_PROBE_SHARED);
	KCONST(unsigned long, IRQ_REQ_ONESHOT);
	KCONST(unsigned long, IRQCHIP_EOI_IF_HANDLED);
	KCONST(unsigned long, IRQCHIP_ONESHOT_SAFE);
	KCONST(unsigned long, IRQCHIP_EOI_THREADED);
	KCONST(unsigned int, IRQD_IRQ_DISABLED);
	KCONST(unsigned int, IRQD_IRQ_MASKED);
	KCONST(unsigned int, IRQD_IRQ_STARTED);
	KCONST(unsigned int, IRQD_WAKEUP_STATE);
	KCONST(unsigned int, IRQS_SPURIOUS_DISABLED);
	KCONST(unsigned int, IRQS_ONESHOT);
	KCONST(unsigned int, IRQS_REPLAY);
	KCONST(unsigned int, IRQS_PENDING);
	/* Error returns as the interrupt tests compare them. */
	KCONST_AS(int, E_INVAL, -EINVAL);
	KCONST_AS(int, E_BUSY, -EBUSY);
	KCONST_AS(int, E_EXIST, -EEXIST);
	KCONST_AS(int, E_NOMEM, -ENOMEM);
	KCONST_AS(int, E_NOTCONN, -ENOTCONN);

	/* Clocksource flags. */
	KCONST(unsigned long, CS_FLAG_CONTINUOUS);
	KCONST(unsigned long, CS_FLAG_HRES_VALID);
	KCONST(unsigned long, CS_FLAG_UNSTABLE);
	KCONST(unsigned long, CS_FLAG_SUSPEND_NONSTOP);

	/* Text helpers: escape classes, size units and hex-dump prefixes. */
	KCONST(unsigned int, UNESCAPE_ANY);
	KCONST(unsigned int, ESCAPE_SPACE);
	KCONST(unsigned int, ESCAPE_SPECIAL);
	KCONST(unsigned int, ESCAPE_NULL);
	KCONST(unsigned int, ESCAPE_OCTAL);
	KCONST(unsigned int, ESCAPE_ANY);
	KCONST(unsigned int, ESCAPE_NP);
	KCONST(unsigned int, ESCAPE_HEX);
	/* Enumerators: the views give their enums these values. */
	KCONST_AS(int, K_STRING_UNITS_10, STRING_UNITS_10);
	KCONST_AS(int, K_STRING_UNITS_2, STRING_UNITS_2);
	KCONST_AS(int, K_DUMP_PREFIX_NONE, DUMP_PREFIX_NONE);
	KCONST_AS(int, K_DUMP_PREFIX_ADDRESS, DUMP_PREFIX_ADDRESS);
	KCONST_AS(int, K_DUMP_PREFIX_OFFSET, DUMP_PREFIX_OFFSET);
}
