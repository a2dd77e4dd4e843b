// Kernel-side glue of the codec tests: the layout bch_api.h declares,
// pinned against the kernel's.
#include <norva/bch.h>
#include <norva/stddef.h>

static_assert(offsetof(struct bch_control, ecc_bytes) == 16 && offsetof(struct bch_control, a_pow_tab) == 20 &&
	      offsetof(struct bch_control, ecc_buf) == 32 && offsetof(struct bch_control, poly_2t) == 56 &&
	      sizeof(struct bch_control) == 72);
