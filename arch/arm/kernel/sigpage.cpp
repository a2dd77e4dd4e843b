// SPDX-License-Identifier: GPL-2.0
/*
 * The signal page's contents: the sigreturn and rt_sigreturn calls in ARM
 * and Thumb form at a random offset, every other word an undefined
 * instruction.
 */
#include <norva/gfp.h>
#include <norva/mm.h>
#include <norva/random.h>
#include <norva/string.h>

#include <asm/cacheflush.h>
#include <asm/sigpage.h>

/* The undefined instruction filling the rest of the page. */
#define SIGPAGE_FILL 0xE7FDDEF1UL
/* The frame word that holds an FDPIC restorer's descriptor (sigframe, rt_sigframe). */
#define SIGFRAME_RC3_OFFSET 756
#define RT_SIGFRAME_RC3_OFFSET 884

static_assert(SIGFRAME_RC3_OFFSET / 4 == 189 && RT_SIGFRAME_RC3_OFFSET / 4 == 221);

const unsigned long sigreturn_codes[SIGRETURN_CODES_WORDS] = {
	0xE3A07077, /* mov r7, #119 (sigreturn) */
	0xEF900077, /* svc #0x900077 */
	0xDF002777, /* Thumb: movs r7, #119; svc #0 */
	0xE3A070AD, /* mov r7, #173 (rt_sigreturn) */
	0xEF9000AD, /* svc #0x9000ad */
	0xDF0027AD, /* Thumb: movs r7, #173; svc #0 */
	/* Restorer bounces: load the descriptor from the frame, branch through it. */
	0xE59D32F4, /* ldr r3, [sp, #756] */
	0xE8930208, /* ldmia r3, {r3, r9} */
	0xE12FFF13, /* bx r3 */
	0xCB0C9BBD, /* Thumb: ldr r3, [sp, #756]; ldmia r3, {r2, r3} */
	0x47104699, /* Thumb: mov r9, r3; bx r2 */
	0xE59D3374, /* ldr r3, [sp, #884] */
	0xE8930208, /* ldmia r3, {r3, r9} */
	0xE12FFF13, /* bx r3 */
	0xCB0C9BDD, /* Thumb: ldr r3, [sp, #884]; ldmia r3, {r2, r3} */
	0x47104699, /* Thumb: mov r9, r3; bx r2 */
	0,
};

unsigned long signal_return_offset;

extern "C" struct page *get_signal_page(void)
{
	struct page *page = alloc_page(GFP_KERNEL);
	unsigned long *words;
	unsigned long ptr;

	if (!page)
		return NULL;
	words = (unsigned long *)page_address(page);
	for (unsigned int i = 0; i < PAGE_SIZE / sizeof(*words); i++)
		words[i] = SIGPAGE_FILL;

	/* A 4-byte-aligned offset from 0x200 to 0x9FC, once per page. */
	signal_return_offset = 0x200 + (get_random_u32() & 0x7FC);
	ptr = (unsigned long)words + signal_return_offset;
	memcpy((void *)ptr, sigreturn_codes, sizeof(sigreturn_codes));
	flush_icache_range((unsigned long)words, (unsigned long)words + PAGE_SIZE);
	return page;
}
