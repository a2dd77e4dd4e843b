/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The alignment fixup's byte accesses: each returns 0, or -EFAULT through
 * its exception-table entry when the access faults.
 */
#include <norva/linkage.h>
#include <asm/assembler.h>

	.arm
	.text

	.macro	ai_access, name, insn
ENTRY(\name)
	mov	r2, r0
1:	\insn
	mov	r0, #0
	ret	lr
	.pushsection .text.fixup, "ax"
	.align	2
2:	mvn	r0, #13				@ -EFAULT
	ret	lr
	.popsection
	.pushsection __ex_table, "a"
	.align	3
	.long	1b, 2b
	.popsection
ENDPROC(\name)
	.endm

/* int ai_load_byte(addr, u8 *val); int ai_store_byte(addr, u8 val) and the unprivileged forms. */
	ai_access ai_load_byte, "ldrb r3, [r2]; strb r3, [r1]"
	ai_access ai_load_byte_user, "ldrbt r3, [r2]; strb r3, [r1]"
	ai_access ai_store_byte, "strb r1, [r2]"
	ai_access ai_store_byte_user, "strbt r1, [r2]"
