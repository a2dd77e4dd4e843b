/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Checksum while copying from user memory. The copy is the user copier,
 * whose loads fault through the exception table and make it return the
 * count it could not copy; the sum is then taken over the kernel copy, so
 * each byte takes the lane of its destination address. Callers check the
 * user range against the address limit; a source reaching past it is
 * still never read, since the copier then uses a null pointer, which faults.
 */
#include <norva/linkage.h>
#include <norva/errno.h>
#include "export.h"

	.text
	.arm
	.syntax unified

/*
 * __wsum csum_partial_copy_from_user(const void __user *src, void *dst,
 *				      int len, __wsum sum, int *err_ptr)
 * On a fault: *err_ptr = -EFAULT, all len bytes of dst zeroed, result 0.
 * *err_ptr is left alone on success.
 */
ENTRY(csum_partial_copy_from_user)
	cmp	r2, #0
	movle	r0, r3				@ nothing to copy: the sum as given
	bxle	lr
	push	{r1-r3, lr}			@ dst, len, sum
	mov	ip, r0
	mov	r0, r1
	mov	r1, ip
	bl	arm_copy_from_user		@ (dst, src, len): bytes left uncopied
	teq	r0, #0
	pop	{r0-r2, lr}			@ r0 dst, r1 len, r2 sum; flags kept
	bne	1f
	/* The result, not the incoming sum, is rotated for an odd dst, so
	 * cancel csum_partial's rotation of the incoming sum at entry. */
	tst	r0, #1
	rorne	r2, r2, #24
	b	csum_partial

1:	ldr	r3, [sp]			@ err_ptr, the fifth argument
	mvn	ip, #(EFAULT - 1)		@ -EFAULT
	str	ip, [r3]
	push	{r4, lr}
	mov	r2, r1				@ memset(dst, 0, len): the whole destination
	mov	r1, #0
	bl	memset
	mov	r0, #0
	pop	{r4, pc}
ENDPROC(csum_partial_copy_from_user)

	export_symbol csum_partial_copy_from_user
