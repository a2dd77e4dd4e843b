// The codec's interface as the tests see it (the layout is pinned against
// the kernel's in kglue.cpp; view_check.cpp compiles the calls after the
// kernel's own headers).
#ifndef NORVA_TEST_BCH_API_H
#define NORVA_TEST_BCH_API_H

#ifndef NORVA_VIEW_CHECK
#include <cstdint>

struct bch_control {
	unsigned int m, n, t, ecc_bits, ecc_bytes;
	uint16_t *a_pow_tab, *a_log_tab;
	uint32_t *mod8_tab, *ecc_buf, *ecc_buf2;
	unsigned int *xi_tab, *syn;
	int *cache;
	void *elp, *poly_2t[4];
};
#endif

extern "C" {
struct bch_control *init_bch(int m, int t, unsigned int prim_poly);
void free_bch(struct bch_control *bch);
void encode_bch(struct bch_control *bch, const uint8_t *data, unsigned int len, uint8_t *ecc);
int decode_bch(struct bch_control *bch, const uint8_t *data, unsigned int len, const uint8_t *recv_ecc,
	       const uint8_t *calc_ecc, const unsigned int *syn, unsigned int *errloc);
void host_kmalloc_fail(int skip, int n);
long host_kmalloc_live();
}

#endif
