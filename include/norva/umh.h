/* SPDX-License-Identifier: GPL-2.0 */
/* User-mode helpers: programs the kernel starts in user space. */
#ifndef _NORVA_UMH_H
#define _NORVA_UMH_H

#include <norva/compiler.h>

/* How long call_usermodehelper waits. */
#define UMH_NO_WAIT 0   /* not at all */
#define UMH_WAIT_EXEC 1 /* until the program has been started */
#define UMH_WAIT_PROC 2 /* until it has ended */
#define UMH_KILLABLE 4  /* a fatal signal ends the wait */

__BEGIN_DECLS
/* Starts path with argv and envp; 0, the program's status, or a negative error. */
int call_usermodehelper(const char *path, char **argv, char **envp, int wait);
/* Refuses further helpers and waits for running ones; 0 or a negative error. */
int usermodehelper_disable(void);
__END_DECLS

#endif
