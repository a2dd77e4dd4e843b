/*
 * The vDSO's layout: one shared object linked at 0, its data page the page
 * below it, the two time functions exported in version NORVA_2.6.
 */
OUTPUT_FORMAT("elf32-littlearm")
OUTPUT_ARCH(arm)

SECTIONS
{
	HIDDEN(_vdso_data = . - 4096);
	. = SIZEOF_HEADERS;

	.hash		: { *(.hash) }			:text
	.gnu.hash	: { *(.gnu.hash) }
	.dynsym		: { *(.dynsym) }
	.dynstr		: { *(.dynstr) }
	.gnu.version	: { *(.gnu.version) }
	.gnu.version_d	: { *(.gnu.version_d) }
	.gnu.version_r	: { *(.gnu.version_r) }

	.note		: { *(.note.*) }		:text	:note

	.text		: { *(.text*) }			:text
	.rodata		: { *(.rodata*) }

	.dynamic	: { *(.dynamic) }		:text	:dynamic

	/* The library has no writable data and needs no relocation. */
	.rel.dyn	: { *(.rel.*) }
	.got		: { *(.got .got.plt) }
	.data		: { *(.data .data.* .bss .bss.*) }

	/DISCARD/	: {
		*(.ARM.exidx* .ARM.extab* .comment .note.GNU-stack .ARM.attributes)
	}
}

PHDRS
{
	text		PT_LOAD FLAGS(5) FILEHDR PHDRS; /* read, execute */
	dynamic		PT_DYNAMIC FLAGS(4);
	note		PT_NOTE FLAGS(4);
}

VERSION
{
	NORVA_2.6 {
	global:
		__vdso_clock_gettime;
		__vdso_gettimeofday;
	local: *;
	};
}
