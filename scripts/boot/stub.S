/*
 * A boot loader stand-in for qemu: qemu loads this as an ELF and enters it in
 * SVC (or HYP) mode with the MMU off. It hands over to the raw kernel image
 * the way a boot loader does: r0 = 0, r1 = the machine number, r2 = the
 * physical address of the device tree or tag list. The three words at
 * _start + 0x100 (machine number, boot-data address, image entry) are
 * written there by the boot tooling with qemu's generic loader.
 */
	.arm
	.text
	.globl _start
_start:
	adr	r3, _start
	add	r3, r3, #0x100
	mov	r0, #0
	ldr	r1, [r3]
	ldr	r2, [r3, #4]
	ldr	pc, [r3, #8]
