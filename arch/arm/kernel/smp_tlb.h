/* SPDX-License-Identifier: GPL-2.0 */
#ifndef _ARM_KERNEL_SMP_TLB_H
#define _ARM_KERNEL_SMP_TLB_H

#include <norva/compiler.h>
#include <norva/types.h>

enum a15_erratum_798181 {
	ERRATUM_798181_NONE,
	ERRATUM_798181_PARTIAL,
	ERRATUM_798181_BROADCAST,
};

__BEGIN_DECLS
extern bool (*erratum_a15_798181_handler)(void);
/* Which work-around a processor with this MIDR and REVIDR needs. */
enum a15_erratum_798181 a15_erratum_798181_choice(u32 midr, u32 revidr);
bool erratum_a15_798181_partial(void);
bool erratum_a15_798181_broadcast(void);
void erratum_a15_798181_init(void);
__END_DECLS

#endif
