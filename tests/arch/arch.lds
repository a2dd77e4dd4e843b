/* Layout of the bare-metal ARM test programs: loaded at the start of virt's RAM. */
OUTPUT_ARCH(arm)
ENTRY(_start)
SECTIONS
{
	. = 0x40010000;
	.text : {
		KEEP(*(.text.start))
		*(.text .text.*)
	}
	.rodata : { *(.rodata .rodata.*) }
	__ex_table : {
		__start___ex_table = .;
		KEEP(*(__ex_table))
		__stop___ex_table = .;
	}
	/* The image's physical/virtual conversion stubs, for programs that fix them up. */
	.pv_table : {
		__pv_table_begin = .;
		KEEP(*(.pv_table))
		__pv_table_end = .;
	}
	.archtest : {
		__archtest_start = .;
		KEEP(*(.archtest))
		__archtest_end = .;
	}
	.data : {
		*(.data .data.*)
		KEEP(*(___ksymtab*)) KEEP(*(___kcrctab*)) *(__ksymtab_strings)
	}
	.bss (NOLOAD) : {
		. = ALIGN(4);
		__bss_start = .;
		*(.bss .bss.* COMMON)
		. = ALIGN(4);
		__bss_end = .;
	}
	. = ALIGN(16384);
	__pgtable = .;
	. += 16384;
	. += 8192;
	__abt_stack_top = .;
	. += 65536;
	__stack_top = .;
	/DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) *(.comment) }
}
