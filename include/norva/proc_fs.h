/* SPDX-License-Identifier: GPL-2.0 */
/* The proc file system: what other subsystems register in it. */
#ifndef _NORVA_PROC_FS_H
#define _NORVA_PROC_FS_H

#include <norva/compiler.h>

struct tty_driver;

__BEGIN_DECLS
/* The driver's file in "tty/driver" (when it has a proc_show operation). */
void proc_tty_register_driver(struct tty_driver *driver);
void proc_tty_unregister_driver(struct tty_driver *driver);
__END_DECLS

#endif /* _NORVA_PROC_FS_H */
