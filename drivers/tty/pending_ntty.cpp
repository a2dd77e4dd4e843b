// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-ins for the terminal input auditing the line disciplines report
 * to, which is not in the tree yet: nothing is recorded. Weak, so the real
 * definitions replace them when they arrive.
 */
#include <norva/tty_audit.h>

extern "C" {

__weak void tty_audit_add_data(struct tty_struct *tty, const void *data, size_t size) {}
__weak void tty_audit_push(void) {}

} /* extern "C" */
