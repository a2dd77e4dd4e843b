/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The image's layout: linked at PAGE_OFFSET + TEXT_OFFSET, with stext as the
 * first instruction and swapper_pg_dir in the 20 KiB below. Every table the
 * kernel walks by its start and stop symbols is KEEP'd, because the image is
 * linked with --gc-sections.
 */
#include <asm/memory.h>
#include <asm/page.h>

/* The size of one entry of the linear map's second level (LPAE). */
#define SECTION_ALIGN 0x200000

OUTPUT_ARCH(arm)
ENTRY(stext)

#define INITCALLS                                  \
	__initcall_start = .;                          \
	KEEP(*(.initcallearly.init))                   \
	__initcall0_start = .;                         \
	KEEP(*(.initcall0.init)) KEEP(*(.initcall0s.init)) \
	__initcall1_start = .;                         \
	KEEP(*(.initcall1.init)) KEEP(*(.initcall1s.init)) \
	__initcall2_start = .;                         \
	KEEP(*(.initcall2.init)) KEEP(*(.initcall2s.init)) \
	__initcall3_start = .;                         \
	KEEP(*(.initcall3.init)) KEEP(*(.initcall3s.init)) \
	__initcall4_start = .;                         \
	KEEP(*(.initcall4.init)) KEEP(*(.initcall4s.init)) \
	__initcall5_start = .;                         \
	KEEP(*(.initcall5.init)) KEEP(*(.initcall5s.init)) \
	__initcallrootfs_start = .;                    \
	KEEP(*(.initcallrootfs.init))                  \
	__initcall6_start = .;                         \
	KEEP(*(.initcall6.init)) KEEP(*(.initcall6s.init)) \
	__initcall7_start = .;                         \
	KEEP(*(.initcall7.init)) KEEP(*(.initcall7s.init)) \
	__initcall_end = .;

SECTIONS
{
	/DISCARD/ : {
		*(.comment)
		*(.note*)
		*(.ARM.attributes)
		*(.eh_frame)
		*(.exit.text)
		*(.exit.data)
		*(.exitcall.exit)
	}

	. = KERNEL_RAM_VADDR;
	swapper_pg_dir = KERNEL_RAM_VADDR - PG_DIR_SIZE;

	.head.text : {
		_text = .;
		/* The entry file first: stext is the image's first instruction. */
		KEEP(*arch/arm/kernel/head.o(.head.text))
		KEEP(*(.head.text))
	}

	/*
	 * Permissions change a whole 2 MiB entry of the linear map at a time,
	 * so text, read-only data, init memory and data each begin on one.
	 */
	. = ALIGN(SECTION_ALIGN);
	.text : {
		_stext = .;
		__idmap_text_start = .;
		KEEP(*(.idmap.text))
		__idmap_text_end = .;
		. = ALIGN(32);
		__exception_text_start = .;
		KEEP(*(.exception.text))
		__exception_text_end = .;
		__irqentry_text_start = .;
		KEEP(*(.irqentry.text))
		__irqentry_text_end = .;
		__softirqentry_text_start = .;
		KEEP(*(.softirqentry.text))
		__softirqentry_text_end = .;
		__entry_text_start = .;
		KEEP(*(.entry.text))
		__entry_text_end = .;
		*(.text.hot .text.hot.*)
		*(.text .text.*)
		*(.ref.text)
		__sched_text_start = .;
		*(.sched.text)
		__sched_text_end = .;
		__lock_text_start = .;
		*(.spinlock.text)
		__lock_text_end = .;
		__kprobes_text_start = .;
		*(.kprobes.text)
		__kprobes_text_end = .;
		*(.fixup)
		*(.gnu.warning)
		*(.glue_7) *(.glue_7t) *(.vfp11_veneer) *(.v4_bx)
	}

	. = ALIGN(PAGE_SIZE);
	.rodata : {
		__start_rodata = .;
		*(.rodata .rodata.*)
		. = ALIGN(4);
		__ksymtab_strings = .;
		KEEP(*(__ksymtab_strings))
	}

	/* The parameters of the image's own code ("rcutree.blimit" and the like). */
	. = ALIGN(4);
	__param : {
		__start___param = .;
		KEEP(*(__param))
		__stop___param = .;
	}

	. = ALIGN(8);
	__ksymtab : {
		__start___ksymtab = .;
		KEEP(*(SORT(___ksymtab+*)))
		__stop___ksymtab = .;
	}
	__ksymtab_gpl : {
		__start___ksymtab_gpl = .;
		KEEP(*(SORT(___ksymtab_gpl+*)))
		__stop___ksymtab_gpl = .;
	}
	__kcrctab : {
		__start___kcrctab = .;
		KEEP(*(SORT(___kcrctab+*)))
		__stop___kcrctab = .;
	}
	__kcrctab_gpl : {
		__start___kcrctab_gpl = .;
		KEEP(*(SORT(___kcrctab_gpl+*)))
		__stop___kcrctab_gpl = .;
	}

	. = ALIGN(8);
	__ex_table : {
		__start___ex_table = .;
		KEEP(*(__ex_table))
		__stop___ex_table = .;
	}

	. = ALIGN(4);
	__bug_table : {
		__start___bug_table = .;
		KEEP(*(__bug_table))
		__stop___bug_table = .;
	}

	/* Unwind tables, searched by address. */
	. = ALIGN(8);
	.ARM.exidx : {
		__start_unwind_idx = .;
		*(.ARM.exidx*)
		__stop_unwind_idx = .;
	}
	.ARM.extab : {
		__start_unwind_tab = .;
		*(.ARM.extab*)
		__stop_unwind_tab = .;
	}

	.notes : { }
	/* Kept: CPUs started after boot look their processor up here. */
	.proc.info : {
		. = ALIGN(4);
		__proc_info_begin = .;
		KEEP(*(.proc.info.init))
		__proc_info_end = .;
	}
	_etext = .;

	/* Freed after start-up. */
	. = ALIGN(SECTION_ALIGN);
	__init_begin = .;
	.init.text : {
		_sinittext = .;
		*(.init.text .init.text.*)
		_einittext = .;
	}
	.init.arch.info : {
		. = ALIGN(8);
		__arch_info_begin = .;
		KEEP(*(.arch.info.init))
		__arch_info_end = .;
	}
	.init.tagtable : {
		. = ALIGN(4);
		__tagtable_begin = .;
		KEEP(*(.taglist.init))
		__tagtable_end = .;
	}
	.init.smpalt : {
		. = ALIGN(4);
		__smpalt_begin = .;
		KEEP(*(.alt.smp.init.head))
		KEEP(*(.alt.smp.init))
		__smpalt_end = .;
	}
	.init.pv_table : {
		. = ALIGN(4);
		__pv_table_begin = .;
		KEEP(*(.pv_table))
		__pv_table_end = .;
	}
	.init.data : {
		*(.init.rodata .init.rodata.*)
		. = ALIGN(8);
		*(.init.data .init.data.*)
		. = ALIGN(8);
		__setup_start = .;
		KEEP(*(.init.setup))
		__setup_end = .;
		. = ALIGN(4);
		INITCALLS
		__con_initcall_start = .;
		KEEP(*(.con_initcall.init))
		__con_initcall_end = .;
		. = ALIGN(4);
		__earlycon_table = .;
		KEEP(*(__earlycon_table))
		__earlycon_table_end = .;
		. = ALIGN(8);
		__irqchip_of_table = .;
		KEEP(*(__irqchip_of_table))
		KEEP(*(__irqchip_of_table_end))
		. = ALIGN(8);
		__timer_of_table = .;
		KEEP(*(__timer_of_table))
		KEEP(*(__timer_of_table_end))
		. = ALIGN(8);
		__clk_of_table = .;
		KEEP(*(__clk_of_table))
		KEEP(*(__clk_of_table_end))
		. = ALIGN(4);
		__initramfs_start = .;
		KEEP(*(.init.ramfs))
		. = ALIGN(8);
		KEEP(*(.init.ramfs.info))
	}
	/*
	 * The static per-CPU data: run in place until the per-CPU areas are set
	 * up, then only copied from; it is init memory.
	 */
	. = ALIGN(PAGE_SIZE);
	.data..percpu : {
		__per_cpu_load = .;
		__per_cpu_start = .;
		*(.data..percpu..first)
		. = ALIGN(PAGE_SIZE);
		*(.data..percpu..page_aligned)
		. = ALIGN(64);
		*(.data..percpu..read_mostly)
		. = ALIGN(64);
		*(.data..percpu)
		*(.data..percpu..shared_aligned)
		__per_cpu_end = .;
	}
	. = ALIGN(PAGE_SIZE);
	__init_end = .;

	/* Written once during start-up, read-only afterwards. */
	.data..ro_after_init : {
		__start_ro_after_init = .;
		*(.data..ro_after_init)
		__end_ro_after_init = .;
	}

	. = ALIGN(SECTION_ALIGN);
	.data : {
		_sdata = .;
		/* The initial task's stack and thread_info come first, 8 KiB aligned. */
		. = ALIGN(8192);
		*(.data..init_task)
		. = ALIGN(PAGE_SIZE);
		*(.data..page_aligned)
		. = ALIGN(64);
		*(.data..cacheline_aligned)
		*(.data..read_mostly)
		*(.data .data.*)
		*(.ref.data)
		. = ALIGN(4);
		__start_once = .;
		*(.data.once)
		__end_once = .;
		. = ALIGN(8);
		/* The debug-message call sites, switched at run time. */
		__start___verbose = .;
		KEEP(*(__verbose))
		__stop___verbose = .;
		. = ALIGN(8);
		_edata = .;
	}

	.bss (NOLOAD) : {
		. = ALIGN(8);
		__bss_start = .;
		*(.bss..page_aligned)
		*(.dynbss)
		*(.bss .bss.*)
		*(COMMON)
		. = ALIGN(8);
		__bss_stop = .;
	}
	_end = .;

	.stab 0 : { *(.stab) }
	.stabstr 0 : { *(.stabstr) }
	.debug 0 : { *(.debug) }
	.debug_info 0 : { *(.debug_info) }
	.debug_abbrev 0 : { *(.debug_abbrev) }
	.debug_line 0 : { *(.debug_line) }
	.debug_frame 0 : { *(.debug_frame) }
	.debug_str 0 : { *(.debug_str) }
	.debug_loc 0 : { *(.debug_loc) }
	.debug_loclists 0 : { *(.debug_loclists) }
	.debug_rnglists 0 : { *(.debug_rnglists) }
	.debug_aranges 0 : { *(.debug_aranges) }
	.debug_ranges 0 : { *(.debug_ranges) }
	.debug_line_str 0 : { *(.debug_line_str) }
}

/* The image must be position-correct: stext is its first byte. */
ASSERT(stext == KERNEL_RAM_VADDR, "stext is not the image's first instruction")
ASSERT(__idmap_text_end - __idmap_text_start <= 0x1000, "the identity-mapped text exceeds a page")
