/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Terminal input auditing: a discipline reports the input its readers take
 * (tty_audit_add_data) and the end of each canonical line (tty_audit_push);
 * the audit side records it for processes that asked for it.
 */
#ifndef _NORVA_TTY_AUDIT_H
#define _NORVA_TTY_AUDIT_H

#include <norva/compiler.h>
#include <norva/types.h>

struct tty_struct;

__BEGIN_DECLS
void tty_audit_add_data(struct tty_struct *tty, const void *data, size_t size);
void tty_audit_push(void);
__END_DECLS

#endif /* _NORVA_TTY_AUDIT_H */
