// SPDX-License-Identifier: GPL-2.0
/*
 * BCH codec. The encoder divides by the generator polynomial 32 data bits
 * at a time through four remainder tables; the decoder turns the parity
 * difference into syndromes, finds the error locator with the binary
 * Berlekamp-Massey steps and its roots in closed form for degrees 1 and 2,
 * splitting higher degrees into such factors with trace polynomials.
 *
 * Parity words hold the remainder most significant coefficient first
 * (bit 31 of word 0 is the coefficient of X^(ecc_bits - 1)); the caller's
 * parity bytes are those words big-endian, truncated to ecc_bytes.
 */
#include <norva/bch.h>
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/gfp.h>
#include <norva/kernel.h>
#include <norva/slab.h>

#define BCH_MIN_M 5
#define BCH_MAX_M 15
#define BCH_MAX_T 64
/* Parity words the encoder accepts: ceil(15 * 64 / 32). */
#define BCH_MAX_ECC_WORDS 30

namespace {

/* Default primitive polynomials for m = 5 .. 15. */
const unsigned int default_prim_poly[] = {
	0x25, 0x43, 0x83, 0x11d, 0x211, 0x409, 0x805, 0x1053, 0x201b, 0x402b, 0x8003,
};

unsigned int ecc_words(const struct bch_control *bch) { return DIV_ROUND_UP(bch->m * bch->t, 32); }

unsigned int mod_n(const struct bch_control *bch, unsigned int v) { return v % bch->n; }

unsigned int a_pow(const struct bch_control *bch, unsigned int i) { return bch->a_pow_tab[mod_n(bch, i)]; }

unsigned int a_log(const struct bch_control *bch, unsigned int x) { return bch->a_log_tab[x]; }

unsigned int gf_mul(const struct bch_control *bch, unsigned int a, unsigned int b)
{
	return (a && b) ? a_pow(bch, a_log(bch, a) + a_log(bch, b)) : 0;
}

unsigned int gf_sqr(const struct bch_control *bch, unsigned int a) { return a ? a_pow(bch, 2 * a_log(bch, a)) : 0; }

unsigned int deg_of(unsigned int poly)
{
	unsigned int d = 0;
	while (poly >>= 1)
		d++;
	return d;
}

/* Polynomial with room for max_deg + 1 coefficients, zeroed. */
struct gf_poly *alloc_poly(unsigned int max_deg)
{
	return (struct gf_poly *)kzalloc(sizeof(struct gf_poly) + (max_deg + 1) * sizeof(unsigned int), GFP_KERNEL);
}

void copy_poly(struct gf_poly *dst, const struct gf_poly *src)
{
	dst->deg = src->deg;
	for (unsigned int i = 0; i <= src->deg; i++)
		dst->c[i] = src->c[i];
}

/* The power and log tables; false when poly is not primitive of degree m. */
bool build_field(struct bch_control *bch, unsigned int poly)
{
	const unsigned int k = 1u << bch->m;
	unsigned int x = 1;

	if (deg_of(poly) != bch->m)
		return false;
	for (unsigned int i = 0; i < bch->n; i++) {
		bch->a_pow_tab[i] = (u16)x;
		bch->a_log_tab[x] = (u16)i;
		if (i && x == 1)
			return false;
		x <<= 1;
		if (x & k)
			x ^= poly;
	}
	bch->a_pow_tab[bch->n] = 1;
	bch->a_log_tab[0] = 0;
	return true;
}

/*
 * The generator: the product of (X + alpha^r) over the conjugates of
 * alpha, alpha^3, ..., alpha^(2t-1). Its coefficients are 0 or 1; gen
 * receives them left-justified without the leading term (bit 31 of word 0
 * is the coefficient of X^(deg - 1)). Returns the degree, or -1 without
 * memory.
 */
int build_generator(struct bch_control *bch, u32 *gen)
{
	const unsigned int n = bch->n, m = bch->m, t = bch->t;
	u32 *roots = (u32 *)kzalloc(DIV_ROUND_UP(n + 1, 32) * sizeof(u32), GFP_KERNEL);
	struct gf_poly *g = alloc_poly(m * t);
	int ret = -1;

	if (!roots || !g)
		goto out;
	for (unsigned int i = 0; i < t; i++) {
		unsigned int r = 2 * i + 1;
		for (unsigned int j = 0; j < m; j++) {
			roots[r / 32] |= 1u << (r % 32);
			r = mod_n(bch, 2 * r);
		}
	}
	g->deg = 0;
	g->c[0] = 1;
	for (unsigned int r = 0; r < n; r++) {
		if (!(roots[r / 32] & (1u << (r % 32))))
			continue;
		/* g = g * (X + alpha^r) */
		unsigned int root = a_pow(bch, r);
		g->c[g->deg + 1] = 1;
		for (unsigned int j = g->deg; j > 0; j--)
			g->c[j] = gf_mul(bch, g->c[j], root) ^ g->c[j - 1];
		g->c[0] = gf_mul(bch, g->c[0], root);
		g->deg++;
	}
	for (unsigned int i = 0; i < g->deg; i++) {
		unsigned int bit = g->deg - 1 - i; /* coefficient of X^bit */
		if (g->c[bit])
			gen[i / 32] |= 1u << (31 - i % 32);
	}
	ret = (int)g->deg;
out:
	kfree(roots);
	kfree(g);
	return ret;
}

/* R = R * X mod g, with fb the coefficient leaving the top. */
void lfsr_step(u32 *r, const u32 *gen, unsigned int w, bool in)
{
	bool fb = ((r[0] >> 31) & 1) ^ in;
	for (unsigned int i = 0; i < w; i++)
		r[i] = (r[i] << 1) | (i + 1 < w ? r[i + 1] >> 31 : 0);
	if (fb)
		for (unsigned int i = 0; i < w; i++)
			r[i] ^= gen[i];
}

/* Table b, byte i: (i * X^(8b)) * X^ecc_bits mod g. */
void build_mod8_tab(struct bch_control *bch, const u32 *gen)
{
	const unsigned int w = ecc_words(bch);
	for (unsigned int b = 0; b < 4; b++)
		for (unsigned int i = 0; i < 256; i++) {
			u32 *r = bch->mod8_tab + (b * 256 + i) * w;
			u32 v = i << (8 * b);
			for (int bit = 31; bit >= 0; bit--)
				lfsr_step(r, gen, w, (v >> bit) & 1);
		}
}

/* Tr(x): 0 or 1. */
unsigned int gf_trace(const struct bch_control *bch, unsigned int x)
{
	unsigned int s = 0;
	for (unsigned int j = 0; j < bch->m; j++) {
		s ^= x;
		x = gf_sqr(bch, x);
	}
	return s;
}

/* Solutions of x^2 + x = alpha^i + Tr(alpha^i) alpha^k; false if unfinished. */
bool build_xi_tab(struct bch_control *bch)
{
	const unsigned int m = bch->m;
	unsigned int ak = 0, missing = m, set = 0;

	for (unsigned int i = 0; i < m; i++)
		if (gf_trace(bch, a_pow(bch, i)) == 1) {
			ak = a_pow(bch, i);
			break;
		}
	for (unsigned int x = 0; x <= bch->n && missing; x++) {
		unsigned int y = gf_sqr(bch, x) ^ x;
		for (int pass = 0; pass < 2; pass++, y ^= ak) {
			if (!y)
				continue;
			unsigned int r = a_log(bch, y);
			if (r < m && !(set & (1u << r))) {
				bch->xi_tab[r] = x;
				set |= 1u << r;
				missing--;
			}
		}
	}
	return !missing;
}

void load_ecc(const struct bch_control *bch, u32 *dst, const u8 *src)
{
	const unsigned int w = ecc_words(bch);
	for (unsigned int i = 0; i < w; i++)
		dst[i] = 0;
	for (unsigned int i = 0; i < bch->ecc_bytes; i++)
		dst[i / 4] |= (u32)src[i] << (24 - 8 * (i % 4));
}

void store_ecc(const struct bch_control *bch, u8 *dst, const u32 *src)
{
	for (unsigned int i = 0; i < bch->ecc_bytes; i++)
		dst[i] = (u8)(src[i / 4] >> (24 - 8 * (i % 4)));
}

/* Clears the bits past ecc_bits. */
void mask_ecc(const struct bch_control *bch, u32 *r)
{
	const unsigned int w = ecc_words(bch);
	for (unsigned int i = 0; i < w; i++) {
		unsigned int first = 32 * i;
		if (first >= bch->ecc_bits)
			r[i] = 0;
		else if (bch->ecc_bits - first < 32)
			r[i] &= ~0u << (32 - (bch->ecc_bits - first));
	}
}

void encode_byte(const struct bch_control *bch, u32 *r, u8 byte, unsigned int w)
{
	const u32 *p = bch->mod8_tab + ((r[0] >> 24) ^ byte) * w;
	for (unsigned int i = 0; i + 1 < w; i++)
		r[i] = ((r[i] << 8) | (r[i + 1] >> 24)) ^ p[i];
	r[w - 1] = (r[w - 1] << 8) ^ p[w - 1];
}

/* Odd syndromes from the parity difference, even ones by squaring. */
void compute_syndromes(struct bch_control *bch, const u32 *diff, unsigned int *syn)
{
	const unsigned int t = bch->t;
	for (unsigned int j = 0; j < 2 * t; j++)
		syn[j] = 0;
	for (unsigned int k = 0; k < bch->ecc_bits; k++) {
		if (!(diff[k / 32] & (1u << (31 - k % 32))))
			continue;
		unsigned int pos = bch->ecc_bits - 1 - k;
		for (unsigned int j = 0; j < t; j++)
			syn[2 * j] ^= a_pow(bch, (2 * j + 1) * pos);
	}
	for (unsigned int j = 0; j < t; j++)
		syn[2 * j + 1] = gf_sqr(bch, syn[j]);
}

/* The error locator into bch->elp; its degree, or -EBADMSG above t. */
int compute_elp(struct bch_control *bch, const unsigned int *syn)
{
	const unsigned int t = bch->t, n = bch->n;
	struct gf_poly *elp = bch->elp, *pelp = bch->poly_2t[0], *copy = bch->poly_2t[1];
	unsigned int d = syn[0], pd = 1;
	int pp = -1;

	for (unsigned int i = 0; i <= 2 * t; i++)
		elp->c[i] = pelp->c[i] = 0;
	elp->deg = pelp->deg = 0;
	elp->c[0] = pelp->c[0] = 1;

	for (unsigned int i = 0; i < t && elp->deg <= t; i++) {
		if (d) {
			unsigned int k = 2 * i - pp;
			copy_poly(copy, elp);
			unsigned int scale = a_log(bch, d) + n - a_log(bch, pd);
			for (unsigned int j = 0; j <= pelp->deg; j++)
				if (pelp->c[j])
					elp->c[j + k] ^= a_pow(bch, scale + a_log(bch, pelp->c[j]));
			if (pelp->deg + k > elp->deg) {
				elp->deg = pelp->deg + k;
				copy_poly(pelp, copy);
				pd = d;
				pp = (int)(2 * i);
			}
		}
		if (i + 1 < t && elp->deg <= t) {
			d = syn[2 * i + 2];
			for (unsigned int j = 1; j <= elp->deg && j <= 2 * i + 2; j++)
				d ^= gf_mul(bch, elp->c[j], syn[2 * i + 2 - j]);
		}
	}
	return elp->deg > t ? -EBADMSG : (int)elp->deg;
}

/* Positions of the roots of a degree-1 or degree-2 factor; the number found. */
unsigned int roots_low_degree(struct bch_control *bch, const struct gf_poly *f, unsigned int *pos)
{
	const unsigned int n = bch->n;

	if (f->deg == 1) {
		if (!f->c[0] || !f->c[1])
			return 0;
		pos[0] = mod_n(bch, n - a_log(bch, f->c[0]) + a_log(bch, f->c[1]));
		return 1;
	}
	if (f->deg == 2) {
		if (!f->c[0] || !f->c[1])
			return 0;
		unsigned int l0 = a_log(bch, f->c[0]), l1 = a_log(bch, f->c[1]), l2 = a_log(bch, f->c[2]);
		unsigned int u = a_pow(bch, l0 + l2 + 2 * n - 2 * l1), r = 0;
		for (unsigned int i = 0; i < bch->m; i++)
			if (u & (1u << i))
				r ^= bch->xi_tab[i];
		if ((gf_sqr(bch, r) ^ r) != u || r < 2)
			return 0;
		pos[0] = mod_n(bch, 2 * n - l1 - a_log(bch, r) + l2);
		pos[1] = mod_n(bch, 2 * n - l1 - a_log(bch, r ^ 1) + l2);
		return 2;
	}
	return 0;
}

void poly_normalise(struct gf_poly *a)
{
	while (a->deg && !a->c[a->deg])
		a->deg--;
}

/*
 * a = a mod b (b of degree >= 1); with q given, q = a / b as well. The
 * leading term of a is cancelled by multiples of b until a is shorter.
 */
void poly_divmod(const struct bch_control *bch, struct gf_poly *a, const struct gf_poly *b, struct gf_poly *q)
{
	const unsigned int db = b->deg, lb = a_log(bch, b->c[db]);

	if (q) {
		q->deg = a->deg >= db ? a->deg - db : 0;
		for (unsigned int i = 0; i <= q->deg; i++)
			q->c[i] = 0;
	}
	if (a->deg < db)
		return;
	for (unsigned int j = a->deg; j >= db; j--) {
		unsigned int c = a->c[j];
		if (c) {
			unsigned int l = a_log(bch, c) + bch->n - lb;
			if (q)
				q->c[j - db] = a_pow(bch, l);
			for (unsigned int i = 0; i <= db; i++)
				if (b->c[i])
					a->c[j - db + i] ^= a_pow(bch, l + a_log(bch, b->c[i]));
		}
		if (j == db)
			break;
	}
	a->deg = db - 1;
	poly_normalise(a);
}

/* gcd(a, b), destroying both; the result is one of them. */
struct gf_poly *poly_gcd(const struct bch_control *bch, struct gf_poly *a, struct gf_poly *b)
{
	if (a->deg < b->deg) {
		struct gf_poly *tmp = a;
		a = b;
		b = tmp;
	}
	while (b->deg > 0) {
		poly_divmod(bch, a, b, nullptr);
		struct gf_poly *tmp = a;
		a = b;
		b = tmp;
	}
	/* b is a constant: a non-zero one leaves gcd 1. */
	return b->c[0] ? b : a;
}

/* out = Tr(alpha^k X) mod f = sum of (alpha^k X)^(2^j), j < m; z is scratch. */
void trace_poly(const struct bch_control *bch, unsigned int k, const struct gf_poly *f, struct gf_poly *z,
		struct gf_poly *out)
{
	z->deg = 1;
	z->c[0] = 0;
	z->c[1] = a_pow(bch, k);
	copy_poly(out, z);
	for (unsigned int j = 1; j < bch->m; j++) {
		/* z = z^2 mod f: squaring moves coefficient i to 2i. */
		for (int i = (int)z->deg; i >= 0; i--) {
			z->c[2 * i] = gf_sqr(bch, z->c[i]);
			if (i)
				z->c[2 * i - 1] = 0;
		}
		z->deg *= 2;
		poly_divmod(bch, z, f, nullptr);
		for (unsigned int i = 0; i <= z->deg; i++) {
			if (i > out->deg)
				out->c[i] = 0;
			out->c[i] ^= z->c[i];
		}
		if (z->deg > out->deg)
			out->deg = z->deg;
		poly_normalise(out);
	}
}

/* Slot i of the factor stack kept in the last scratch polynomial. */
struct gf_poly *factor_slot(struct bch_control *bch, unsigned int i)
{
	return (struct gf_poly *)((unsigned int *)bch->poly_2t[3] + i * (bch->t + 2));
}

/*
 * Error positions p (roots alpha^-p of f); the number found. Degrees 1 and
 * 2 in closed form; higher degrees are split by gcd(f, Tr(alpha^k X) mod f)
 * for k = 1, 2, ... until every factor has degree 2 or less. A factor that
 * no k up to m splits has no distinct roots in the field, and its roots are
 * not counted.
 */
unsigned int find_roots(struct bch_control *bch, const struct gf_poly *f, unsigned int *pos)
{
	struct gf_poly *z = bch->poly_2t[0];
	int *kval = bch->cache;
	unsigned int cnt = 0, top = 1;

	if (f->deg <= 2)
		return roots_low_degree(bch, f, pos);
	copy_poly(factor_slot(bch, 0), f);
	kval[0] = 1;
	while (top) {
		struct gf_poly *g = factor_slot(bch, top - 1);
		unsigned int k = (unsigned int)kval[top - 1];

		if (g->deg <= 2) {
			cnt += roots_low_degree(bch, g, pos + cnt);
			top--;
			continue;
		}
		if (k > bch->m) {
			top--;
			continue;
		}
		trace_poly(bch, k, g, z, bch->poly_2t[1]);
		copy_poly(bch->poly_2t[2], g);
		struct gf_poly *d = poly_gcd(bch, bch->poly_2t[2], bch->poly_2t[1]);
		kval[top - 1] = (int)k + 1;
		if (d->deg == 0 || d->deg == g->deg)
			continue;
		/* g = (g / d) in its own slot, d in the next one. */
		copy_poly(z, g);
		poly_divmod(bch, z, d, g);
		copy_poly(factor_slot(bch, top), d);
		kval[top] = (int)k + 1;
		top++;
	}
	return cnt;
}

} // namespace

extern "C" void free_bch(struct bch_control *bch)
{
	if (!bch)
		return;
	kfree(bch->a_pow_tab);
	kfree(bch->a_log_tab);
	kfree(bch->mod8_tab);
	kfree(bch->ecc_buf);
	kfree(bch->ecc_buf2);
	kfree(bch->xi_tab);
	kfree(bch->syn);
	kfree(bch->cache);
	kfree(bch->elp);
	for (unsigned int i = 0; i < ARRAY_SIZE(bch->poly_2t); i++)
		kfree(bch->poly_2t[i]);
	kfree(bch);
}
EXPORT_SYMBOL(free_bch);

extern "C" struct bch_control *init_bch(int m, int t, unsigned int prim_poly)
{
	struct bch_control *bch;
	unsigned int w;
	u32 *gen;
	int deg;

	if (m < BCH_MIN_M || m > BCH_MAX_M || t < 1 || t > BCH_MAX_T)
		return nullptr;
	if ((unsigned int)(m * t) >= (1u << m) - 1)
		return nullptr;
	if (!prim_poly)
		prim_poly = default_prim_poly[m - BCH_MIN_M];

	bch = (struct bch_control *)kzalloc(sizeof(*bch), GFP_KERNEL);
	if (!bch)
		return nullptr;
	bch->m = m;
	bch->t = t;
	bch->n = (1u << m) - 1;
	bch->ecc_bytes = DIV_ROUND_UP(m * t, 8);
	w = ecc_words(bch);

	bch->a_pow_tab = (u16 *)kcalloc(bch->n + 1, sizeof(u16), GFP_KERNEL);
	bch->a_log_tab = (u16 *)kcalloc(bch->n + 1, sizeof(u16), GFP_KERNEL);
	bch->mod8_tab = (u32 *)kcalloc(4 * 256 * w, sizeof(u32), GFP_KERNEL);
	bch->ecc_buf = (u32 *)kcalloc(w, sizeof(u32), GFP_KERNEL);
	bch->ecc_buf2 = (u32 *)kcalloc(w, sizeof(u32), GFP_KERNEL);
	bch->xi_tab = (unsigned int *)kcalloc(m, sizeof(unsigned int), GFP_KERNEL);
	bch->syn = (unsigned int *)kcalloc(2 * t, sizeof(unsigned int), GFP_KERNEL);
	bch->cache = (int *)kcalloc(2 * t, sizeof(int), GFP_KERNEL);
	/* The locator's degree can pass t during the last step: room for 2t. */
	bch->elp = alloc_poly(2 * t);
	for (unsigned int i = 0; i < 3; i++)
		bch->poly_2t[i] = alloc_poly(2 * t);
	/* The last one holds the root finder's stack of up to t factors. */
	bch->poly_2t[3] = alloc_poly(t * (t + 2));
	gen = (u32 *)kcalloc(w, sizeof(u32), GFP_KERNEL);

	if (!bch->a_pow_tab || !bch->a_log_tab || !bch->mod8_tab || !bch->ecc_buf || !bch->ecc_buf2 ||
	    !bch->xi_tab || !bch->syn || !bch->cache || !bch->elp || !bch->poly_2t[0] || !bch->poly_2t[1] ||
	    !bch->poly_2t[2] || !bch->poly_2t[3] || !gen)
		goto fail;
	if (!build_field(bch, prim_poly))
		goto fail;
	deg = build_generator(bch, gen);
	if (deg < 0)
		goto fail;
	bch->ecc_bits = (unsigned int)deg;
	build_mod8_tab(bch, gen);
	if (!build_xi_tab(bch))
		goto fail;
	kfree(gen);
	return bch;
fail:
	kfree(gen);
	free_bch(bch);
	return nullptr;
}
EXPORT_SYMBOL(init_bch);

extern "C" void encode_bch(struct bch_control *bch, const u8 *data, unsigned int len, u8 *ecc)
{
	const unsigned int w = ecc_words(bch);
	u32 *r = bch->ecc_buf;

	if (WARN_ON(w > BCH_MAX_ECC_WORDS))
		return;
	if (ecc)
		load_ecc(bch, r, ecc);
	else
		for (unsigned int i = 0; i < w; i++)
			r[i] = 0;

	while (len && ((uintptr_t)data & 3)) {
		encode_byte(bch, r, *data++, w);
		len--;
	}
	const u32 *t0 = bch->mod8_tab, *t1 = t0 + 256 * w, *t2 = t1 + 256 * w, *t3 = t2 + 256 * w;
	for (; len >= 4; len -= 4, data += 4) {
		u32 x = r[0] ^ ((u32)data[0] << 24 | (u32)data[1] << 16 | (u32)data[2] << 8 | data[3]);
		const u32 *p0 = t0 + (x & 0xff) * w, *p1 = t1 + ((x >> 8) & 0xff) * w;
		const u32 *p2 = t2 + ((x >> 16) & 0xff) * w, *p3 = t3 + (x >> 24) * w;
		for (unsigned int i = 0; i + 1 < w; i++)
			r[i] = r[i + 1] ^ p0[i] ^ p1[i] ^ p2[i] ^ p3[i];
		r[w - 1] = p0[w - 1] ^ p1[w - 1] ^ p2[w - 1] ^ p3[w - 1];
	}
	while (len--)
		encode_byte(bch, r, *data++, w);

	if (ecc)
		store_ecc(bch, ecc, r);
}
EXPORT_SYMBOL(encode_bch);

extern "C" int decode_bch(struct bch_control *bch, const u8 *data, unsigned int len, const u8 *recv_ecc,
			  const u8 *calc_ecc, const unsigned int *syn, unsigned int *errloc)
{
	const unsigned int w = ecc_words(bch);
	unsigned int nbits, cnt;
	int deg;

	if (!errloc || 8ull * len > bch->n - bch->ecc_bits)
		return -EINVAL;
	if (!syn) {
		u32 *diff = bch->ecc_buf;
		bool any = false;

		if (calc_ecc)
			load_ecc(bch, diff, calc_ecc);
		else if (data && recv_ecc)
			encode_bch(bch, data, len, nullptr);
		else
			return -EINVAL;
		if (recv_ecc) {
			load_ecc(bch, bch->ecc_buf2, recv_ecc);
			for (unsigned int i = 0; i < w; i++)
				diff[i] ^= bch->ecc_buf2[i];
		}
		mask_ecc(bch, diff);
		for (unsigned int i = 0; i < w; i++)
			any |= diff[i] != 0;
		if (!any)
			return 0;
		compute_syndromes(bch, diff, bch->syn);
		syn = bch->syn;
	}

	deg = compute_elp(bch, syn);
	if (deg <= 0)
		return deg;
	nbits = 8 * len + bch->ecc_bits;
	cnt = find_roots(bch, bch->elp, errloc);
	if (cnt != (unsigned int)deg)
		return -EBADMSG;
	for (unsigned int i = 0; i < cnt; i++) {
		if (errloc[i] >= nbits)
			return -EBADMSG;
		errloc[i] = (nbits - 1 - errloc[i]) ^ 7;
	}
	return (int)cnt;
}
EXPORT_SYMBOL(decode_bch);
