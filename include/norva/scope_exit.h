/* SPDX-License-Identifier: GPL-2.0 */
/*
 * nv::scope_exit: runs a clean-up when the scope ends, on every return
 * path, unless release() was called (the success path keeps what it made).
 * Clean-ups of one scope run in reverse order of their making.
 *
 *   if ((err = foo_map(d)) < 0)
 *           return err;
 *   auto unmap = nv::scope_exit([&] { foo_unmap(d); });
 *   if ((err = foo_irq_attach(d)) < 0)
 *           return err;                  // foo_unmap runs
 *   unmap.release();
 *   return 0;
 *
 * The lambda is stored by value inside the object: nothing allocates.
 */
#ifndef _NORVA_SCOPE_EXIT_H
#define _NORVA_SCOPE_EXIT_H

#include <norva/compiler.h>

namespace nv {

template <class F> class [[nodiscard]] scope_exit_fn {
public:
	explicit __always_inline scope_exit_fn(F &&fn) : fn_(static_cast<F &&>(fn)) {}
	__always_inline ~scope_exit_fn()
	{
		if (armed_)
			fn_();
	}
	/* The clean-up will not run. */
	__always_inline void release() { armed_ = false; }
	scope_exit_fn(const scope_exit_fn &) = delete;
	scope_exit_fn &operator=(const scope_exit_fn &) = delete;

private:
	F fn_;
	bool armed_ = true;
};

template <class F> __always_inline scope_exit_fn<F> scope_exit(F fn)
{
	return scope_exit_fn<F>(static_cast<F &&>(fn));
}

} // namespace nv

#endif /* _NORVA_SCOPE_EXIT_H */
