// SPDX-License-Identifier: GPL-2.0
#include <norva/atomic.h>
#include <norva/bug.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/errseq.h>
#include <norva/export.h>

#define ERRSEQ_SHIFT 12 /* bits holding the error number */
#define ERRNO_MASK ((1u << ERRSEQ_SHIFT) - 1)
#define ERRSEQ_SEEN (1u << ERRSEQ_SHIFT)
#define ERRSEQ_CTR_INC (1u << (ERRSEQ_SHIFT + 1))

static_assert(MAX_ERRNO <= ERRNO_MASK, "every error number fits the low bits");

extern "C" errseq_t errseq_set(errseq_t *eseq, int err)
{
	errseq_t cur, old;

	if (WARN(unlikely(err == 0 || 0u - (unsigned int)err > MAX_ERRNO), "err = %d\n", err))
		return 0;

	old = READ_ONCE(*eseq);
	for (;;) {
		errseq_t nw = (old & ~(ERRNO_MASK | ERRSEQ_SEEN)) | -err;

		/* Step the counter only when the previous value was seen. */
		if (old & ERRSEQ_SEEN)
			nw += ERRSEQ_CTR_INC;

		/* Nothing to do when the word already holds this value. */
		if (nw == old) {
			cur = nw;
			break;
		}

		cur = cmpxchg(eseq, old, nw);
		/* Done when the exchange worked or another writer stored the same value. */
		if (likely(cur == old || cur == nw)) {
			cur = nw;
			break;
		}
		old = cur;
	}
	return cur;
}
EXPORT_SYMBOL(errseq_set);

extern "C" errseq_t errseq_sample(errseq_t *eseq)
{
	errseq_t old = READ_ONCE(*eseq);

	/* An error nobody has seen yet is reported to this observer too. */
	if (!(old & ERRSEQ_SEEN))
		old = 0;
	return old;
}
EXPORT_SYMBOL(errseq_sample);

extern "C" int errseq_check(errseq_t *eseq, errseq_t since)
{
	errseq_t cur = READ_ONCE(*eseq);

	if (likely(cur == since))
		return 0;
	return -(int)(cur & ERRNO_MASK);
}
EXPORT_SYMBOL(errseq_check);

extern "C" int errseq_check_and_advance(errseq_t *eseq, errseq_t *since)
{
	int err = 0;
	errseq_t old = READ_ONCE(*eseq);

	if (old != *since) {
		errseq_t nw = old | ERRSEQ_SEEN;

		/* One attempt: a writer that wins stored a newer value anyway. */
		if (nw != old)
			cmpxchg(eseq, old, nw);
		*since = nw;
		err = -(int)(nw & ERRNO_MASK);
	}
	return err;
}
EXPORT_SYMBOL(errseq_check_and_advance);
