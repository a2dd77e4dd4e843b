/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Binary BCH codes over GF(2^m), 5 <= m <= 15, correcting up to t bit
 * errors (1 <= t <= 64, m * t < 2^m - 1) in a codeword of data bytes
 * followed by ecc_bytes parity bytes. A control holds working buffers:
 * one control serves one caller at a time.
 */
#ifndef _NORVA_BCH_H
#define _NORVA_BCH_H

#include <norva/compiler.h>
#include <norva/types.h>

/* A polynomial over GF(2^m): degree, then coefficients c[0..deg]. */
struct gf_poly {
	unsigned int deg;
	unsigned int c[];
};

/* Room for a polynomial of degree 1. */
struct gf_poly_deg1 {
	unsigned int deg;
	unsigned int c[2];
};

struct bch_control {
	unsigned int m;		/* field order: GF(2^m) */
	unsigned int n;		/* codeword length in bits, 2^m - 1 */
	unsigned int t;		/* bits corrected */
	unsigned int ecc_bits;	/* parity bits: degree of the generator */
	unsigned int ecc_bytes;	/* parity bytes: ceil(m * t / 8) */
	u16 *a_pow_tab;		/* alpha^i, n + 1 entries */
	u16 *a_log_tab;		/* log of each element, n + 1 entries */
	u32 *mod8_tab;		/* 4 x 256 remainders of w words each */
	u32 *ecc_buf;		/* parity words (w) */
	u32 *ecc_buf2;		/* received parity words (w) */
	unsigned int *xi_tab;	/* degree-2 basis, m entries */
	unsigned int *syn;	/* 2t syndromes */
	int *cache;		/* root-finding scratch, 2t entries */
	struct gf_poly *elp;	/* error-locator polynomial */
	struct gf_poly *poly_2t[4]; /* scratch polynomials */
};

__BEGIN_DECLS
/* A control for (m, t), prim_poly 0 choosing the default; NULL if refused. */
struct bch_control *init_bch(int m, int t, unsigned int prim_poly);
void free_bch(struct bch_control *bch);
/*
 * Parity of len data bytes. ecc (ecc_bytes bytes) holds the parity of
 * earlier data on entry, or is NULL to start afresh and leave the result
 * in ecc_buf only.
 */
void encode_bch(struct bch_control *bch, const u8 *data, unsigned int len, u8 *ecc);
/*
 * Finds the errors of a codeword: number found (0..t) with their bit
 * offsets in errloc (offset b is bit b % 8 of byte b / 8 of the data, then
 * of the parity at b >= 8 * len), -EBADMSG when uncorrectable, -EINVAL for
 * missing inputs or a length beyond the code.
 */
int decode_bch(struct bch_control *bch, const u8 *data, unsigned int len, const u8 *recv_ecc,
	       const u8 *calc_ecc, const unsigned int *syn, unsigned int *errloc);
__END_DECLS

#endif
