/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The argument-area tests: string copies onto a modelled new stack whose
 * pages the fixture holds, from the top of user space downward.
 */
#ifndef ARGS_VIEW_H
#define ARGS_VIEW_H

#define EA_TOP 0xBF000000UL

#ifdef __cplusplus
extern "C" {
#endif
/*
 * A fresh request: the one-page stack, p 4 bytes below its end, argc and
 * envc as counted, the caller's stack limit; the stack may grow to at most
 * max_stack bytes (then page lookups fail).
 */
void ea_reset(unsigned long stack_cur, int argc, int envc, unsigned long max_stack);
/* copy_strings of a NULL-terminated array of n strings; 0 or -errno. */
int ea_copy(const char *const *strings, int n);
int ea_remove_arg_zero(void);
unsigned long ea_p(void);
int ea_argc(void);
/* Bytes of the new stack at addr (must lie in pages already made). */
void ea_read(unsigned long addr, char *buf, unsigned long len);
/* The stack mapping's start; the argument pages the request charged to the caller's counter. */
unsigned long ea_vma_start(void);
unsigned long ea_vma_pages(void);
long ea_anon_pages(void);
#ifdef __cplusplus
}
#endif

#endif
