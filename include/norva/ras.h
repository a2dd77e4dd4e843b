/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Reliability, availability and serviceability: error decoders ask
 * whether a user-space error collector is listening.
 */
#ifndef _NORVA_RAS_H
#define _NORVA_RAS_H

#include <norva/compiler.h>

__BEGIN_DECLS

/* The number of collectors holding debugfs "ras/daemon_active" open. */
int ras_userspace_consumers(void);

__END_DECLS

#endif /* _NORVA_RAS_H */
