/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Magic SysRq: emergency and diagnostic actions chosen by one key
 * character ("0"-"9", "a"-"z"), each needing one bit of the enable mask.
 */
#ifndef _NORVA_SYSRQ_H
#define _NORVA_SYSRQ_H

#include <norva/compiler.h>
#include <norva/types.h>

/* Bits of the enable mask (kernel/sysrq). */
#define SYSRQ_ENABLE_LOG 0x0002
#define SYSRQ_ENABLE_KEYBOARD 0x0004
#define SYSRQ_ENABLE_DUMP 0x0008
#define SYSRQ_ENABLE_SYNC 0x0010
#define SYSRQ_ENABLE_REMOUNT 0x0020
#define SYSRQ_ENABLE_SIGNAL 0x0040
#define SYSRQ_ENABLE_BOOT 0x0080
#define SYSRQ_ENABLE_RTNICE 0x0100
#define SYSRQ_DEFAULT_ENABLE 0x01B6

struct sysrq_key_op {
	void (*handler)(int key);
	const char *help_msg;	/* the key in parentheses */
	const char *action_msg; /* logged when it runs */
	int enable_mask;
};

__BEGIN_DECLS
/* Runs key with the mask check when SysRq is on. */
void handle_sysrq(int key);
void __handle_sysrq(int key, bool check_mask);
/* 0, or -1 when the key's slot does not hold what is expected. */
int register_sysrq_key(int key, const struct sysrq_key_op *op);
int unregister_sysrq_key(int key, const struct sysrq_key_op *op);
int sysrq_toggle_support(int enable_mask);
extern int sysrq_enabled;
__END_DECLS

#endif /* _NORVA_SYSRQ_H */
