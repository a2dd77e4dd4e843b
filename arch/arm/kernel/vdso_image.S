/*
 * The vDSO library image, page-aligned and padded to whole pages: its
 * pages are mapped into processes as they lie in the kernel's data.
 */
	.section .data..page_aligned, "aw"
	.balign 4096
	.globl vdso_start
vdso_start:
	.incbin "generated/vdso.so"
	.balign 4096
	.globl vdso_end
vdso_end:
