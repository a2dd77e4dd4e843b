/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Error sequences: one 32-bit word that tells each of many observers about
 * the errors recorded since it last looked. Bits 0-11 hold the last error
 * (as a positive number), bit 12 says some observer has seen it, and bits
 * 13-31 count errors recorded after the previous one was seen.
 */
#ifndef _NORVA_ERRSEQ_H
#define _NORVA_ERRSEQ_H

#include <norva/compiler.h>
#include <norva/types.h>

typedef u32 errseq_t;

__BEGIN_DECLS
errseq_t errseq_set(errseq_t *eseq, int err);
errseq_t errseq_sample(errseq_t *eseq);
int errseq_check(errseq_t *eseq, errseq_t since);
int errseq_check_and_advance(errseq_t *eseq, errseq_t *since);
__END_DECLS

#endif
