/* SPDX-License-Identifier: GPL-2.0 */
/* PSCI firmware calls, as far as setup_arch asks about them. */
#ifndef _NORVA_PSCI_H
#define _NORVA_PSCI_H

#include <norva/compiler.h>

struct smp_operations;

__BEGIN_DECLS
int psci_dt_init(void);
/* True when PSCI can start CPUs. */
bool psci_smp_available(void);
extern const struct smp_operations psci_smp_ops;
__END_DECLS

#endif
