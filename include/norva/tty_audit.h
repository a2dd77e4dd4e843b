/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Terminal input auditing: a discipline reports the input its readers take
 * (tty_audit_add_data) and the end of each canonical line (tty_audit_push);
 * for a process whose signal record has audit_tty set, the bytes become
 * one audit record per terminal and mode (at most 4096 bytes each).
 */
#ifndef _NORVA_TTY_AUDIT_H
#define _NORVA_TTY_AUDIT_H

#include <norva/compiler.h>
#include <norva/types.h>

/* Bits of signal_struct.audit_tty. */
#define AUDIT_TTY_ENABLE 0x1
#define AUDIT_TTY_LOG_PASSWD 0x2 /* also canonical input read with echo off */

struct tty_struct;
struct signal_struct;

__BEGIN_DECLS
void tty_audit_add_data(struct tty_struct *tty, const void *data, size_t size);
/* 0, or -EPERM when auditing is off for the current process. */
int tty_audit_push(void);
void tty_audit_tiocsti(struct tty_struct *tty, char ch);
void tty_audit_fork(struct signal_struct *sig);
void tty_audit_exit(void);
__END_DECLS

#endif /* _NORVA_TTY_AUDIT_H */
