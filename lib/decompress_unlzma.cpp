// SPDX-License-Identifier: GPL-2.0
/*
 * LZMA streams in the 13-byte-header "alone" format: a range decoder over
 * adaptive bit probabilities, literals and matches written into a
 * dictionary-sized window that is also the match history, and handed to
 * the caller whenever it is full.
 */
#include <norva/decompress/generic.h>
#include <norva/init.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/vmalloc.h>

namespace {

constexpr long LZMA_IOBUF_SIZE = 0x10000;

constexpr int RC_TOP_BITS = 24;
constexpr int RC_MOVE_BITS = 5;
constexpr int RC_MODEL_TOTAL_BITS = 11;

/* The probability model's layout. */
constexpr int LZMA_NUM_POS_BITS_MAX = 4;
constexpr int LZMA_LEN_NUM_LOW_BITS = 3;
constexpr int LZMA_LEN_NUM_MID_BITS = 3;
constexpr int LZMA_LEN_NUM_HIGH_BITS = 8;
constexpr int LZMA_LEN_NUM_LOW_SYMBOLS = 1 << LZMA_LEN_NUM_LOW_BITS;
constexpr int LZMA_LEN_NUM_MID_SYMBOLS = 1 << LZMA_LEN_NUM_MID_BITS;
constexpr int LZMA_LEN_CHOICE = 0;
constexpr int LZMA_LEN_CHOICE_2 = 1;
constexpr int LZMA_LEN_LOW = 2;
constexpr int LZMA_LEN_MID = LZMA_LEN_LOW + (LZMA_LEN_NUM_LOW_SYMBOLS << LZMA_NUM_POS_BITS_MAX);
constexpr int LZMA_LEN_HIGH = LZMA_LEN_MID + (LZMA_LEN_NUM_MID_SYMBOLS << LZMA_NUM_POS_BITS_MAX);
constexpr int LZMA_NUM_LEN_PROBS = LZMA_LEN_HIGH + (1 << LZMA_LEN_NUM_HIGH_BITS);

constexpr int LZMA_NUM_STATES = 12;
constexpr int LZMA_NUM_LIT_STATES = 7;
constexpr int LZMA_START_POS_MODEL_INDEX = 4;
constexpr int LZMA_END_POS_MODEL_INDEX = 14;
constexpr int LZMA_NUM_FULL_DISTANCES = 1 << (LZMA_END_POS_MODEL_INDEX >> 1);
constexpr int LZMA_NUM_POS_SLOT_BITS = 6;
constexpr int LZMA_NUM_LEN_TO_POS_STATES = 4;
constexpr int LZMA_NUM_ALIGN_BITS = 4;
constexpr int LZMA_MATCH_MIN_LEN = 2;

constexpr int LZMA_IS_MATCH = 0;
constexpr int LZMA_IS_REP = LZMA_IS_MATCH + (LZMA_NUM_STATES << LZMA_NUM_POS_BITS_MAX);
constexpr int LZMA_IS_REP_G0 = LZMA_IS_REP + LZMA_NUM_STATES;
constexpr int LZMA_IS_REP_G1 = LZMA_IS_REP_G0 + LZMA_NUM_STATES;
constexpr int LZMA_IS_REP_G2 = LZMA_IS_REP_G1 + LZMA_NUM_STATES;
constexpr int LZMA_IS_REP_0_LONG = LZMA_IS_REP_G2 + LZMA_NUM_STATES;
constexpr int LZMA_POS_SLOT = LZMA_IS_REP_0_LONG + (LZMA_NUM_STATES << LZMA_NUM_POS_BITS_MAX);
constexpr int LZMA_SPEC_POS = LZMA_POS_SLOT + (LZMA_NUM_LEN_TO_POS_STATES << LZMA_NUM_POS_SLOT_BITS);
constexpr int LZMA_ALIGN = LZMA_SPEC_POS + LZMA_NUM_FULL_DISTANCES - LZMA_END_POS_MODEL_INDEX;
constexpr int LZMA_LEN_CODER = LZMA_ALIGN + (1 << LZMA_NUM_ALIGN_BITS);
constexpr int LZMA_REP_LEN_CODER = LZMA_LEN_CODER + LZMA_NUM_LEN_PROBS;
constexpr int LZMA_LITERAL = LZMA_REP_LEN_CODER + LZMA_NUM_LEN_PROBS;
constexpr int LZMA_BASE_SIZE = 1846;
constexpr int LZMA_LIT_SIZE = 768;
static_assert(LZMA_LITERAL == LZMA_BASE_SIZE, "the model's fixed part");

struct lzma_header {
	u8 pos;
	u32 dict_size;
	u64 dst_size;
};

struct rc {
	long (*fill)(void *, unsigned long);
	u8 *ptr;
	u8 *buffer;
	u8 *buffer_end;
	long buffer_size;
	u32 code;
	u32 range;
	u32 bound;
	bool eof;
	void (*error)(const char *);
};

struct writer {
	u8 *buffer;
	u8 previous_byte;
	size_t buffer_pos;
	int bufsize;
	size_t global_pos;
	long (*flush)(void *, unsigned long);
	struct lzma_header *header;
	bool failed;
};

struct cstate {
	int state;
	u32 rep0, rep1, rep2, rep3;
};

/* Refills the input; at its end reports once and yields zero bytes from then on. */
void __init rc_read(struct rc *rc)
{
	if (!rc->eof) {
		rc->buffer_size = rc->fill(rc->buffer, LZMA_IOBUF_SIZE);
		if (rc->buffer_size > 0) {
			rc->ptr = rc->buffer;
			rc->buffer_end = rc->buffer + rc->buffer_size;
			return;
		}
		rc->error("unexpected EOF");
		rc->eof = true;
	}
	rc->ptr = rc->buffer;
	rc->buffer_end = rc->buffer;
}

inline u8 __init rc_byte(struct rc *rc)
{
	if (rc->ptr >= rc->buffer_end) {
		rc_read(rc);
		if (rc->eof)
			return 0;
	}
	return *rc->ptr++;
}

void __init rc_init_code(struct rc *rc)
{
	rc->code = 0;
	rc->range = 0xffffffff;
	for (int i = 0; i < 5; i++)
		rc->code = (rc->code << 8) | rc_byte(rc);
}

inline void __init rc_normalize(struct rc *rc)
{
	if (rc->range < (1u << RC_TOP_BITS)) {
		rc->range <<= 8;
		rc->code = (rc->code << 8) | rc_byte(rc);
	}
}

inline int __init rc_get_bit(struct rc *rc, u16 *p)
{
	rc_normalize(rc);
	rc->bound = *p * (rc->range >> RC_MODEL_TOTAL_BITS);
	if (rc->code < rc->bound) {
		rc->range = rc->bound;
		*p += ((1 << RC_MODEL_TOTAL_BITS) - *p) >> RC_MOVE_BITS;
		return 0;
	}
	rc->range -= rc->bound;
	rc->code -= rc->bound;
	*p -= *p >> RC_MOVE_BITS;
	return 1;
}

inline int __init rc_direct_bit(struct rc *rc)
{
	rc_normalize(rc);
	rc->range >>= 1;
	if (rc->code >= rc->range) {
		rc->code -= rc->range;
		return 1;
	}
	return 0;
}

/* A num_levels-bit symbol through a probability tree, most significant bit first. */
u32 __init rc_bit_tree(struct rc *rc, u16 *p, int num_levels)
{
	u32 m = 1;
	for (int i = 0; i < num_levels; i++)
		m = (m << 1) | rc_get_bit(rc, p + m);
	return m - (1u << num_levels);
}

/* The same, least significant bit first. */
u32 __init rc_bit_tree_reverse(struct rc *rc, u16 *p, int num_levels)
{
	u32 m = 1, sym = 0;
	for (int i = 0; i < num_levels; i++) {
		int bit = rc_get_bit(rc, p + m);
		m = (m << 1) | bit;
		sym |= bit << i;
	}
	return sym;
}

inline size_t __init get_pos(struct writer *wr)
{
	return wr->global_pos + wr->buffer_pos;
}

inline u8 __init peek_old_byte(struct writer *wr, u32 offs)
{
	if (wr->buffer_pos >= offs)
		return wr->buffer[wr->buffer_pos - offs];
	return wr->buffer[wr->header->dict_size + wr->buffer_pos - offs];
}

void __init write_byte(struct writer *wr, u8 byte)
{
	wr->buffer[wr->buffer_pos++] = wr->previous_byte = byte;
	if (wr->flush && wr->buffer_pos == wr->header->dict_size) {
		wr->buffer_pos = 0;
		wr->global_pos += wr->header->dict_size;
		if (wr->flush(wr->buffer, wr->header->dict_size) != (long)wr->header->dict_size)
			wr->failed = true;
	}
}

/* A distance must lie within the dictionary and the data produced so far. */
bool __init distance_ok(struct writer *wr, struct rc *rc, u32 rep0)
{
	if (rep0 > wr->header->dict_size || rep0 > get_pos(wr)) {
		rc->error("LZMA data is corrupt");
		return false;
	}
	return true;
}

void __init copy_bytes(struct writer *wr, u32 rep0, int len)
{
	do {
		write_byte(wr, peek_old_byte(wr, rep0));
		len--;
	} while (len != 0 && get_pos(wr) < wr->header->dst_size);
}

void __init process_bit0(struct writer *wr, struct rc *rc, struct cstate *cst, u16 *p,
			 int pos_state, u16 *prob, int lc, u32 literal_pos_mask)
{
	int mi = 1;

	prob = p + LZMA_LITERAL +
	       (LZMA_LIT_SIZE * (((get_pos(wr) & literal_pos_mask) << lc) +
				 (wr->previous_byte >> (8 - lc))));
	if (cst->state >= LZMA_NUM_LIT_STATES) {
		/* After a match, the byte at the last distance steers the coder. */
		int match_byte = peek_old_byte(wr, cst->rep0);
		do {
			int match_bit = (match_byte >> 7) & 1;
			match_byte <<= 1;
			int bit = rc_get_bit(rc, prob + 0x100 + (match_bit << 8) + mi);
			mi = (mi << 1) | bit;
			if (match_bit != bit)
				break;
		} while (mi < 0x100);
	}
	while (mi < 0x100)
		mi = (mi << 1) | rc_get_bit(rc, prob + mi);
	write_byte(wr, mi);
	if (cst->state < 4)
		cst->state = 0;
	else if (cst->state < 10)
		cst->state -= 3;
	else
		cst->state -= 6;
}

/* A match or repeated match; false on corrupt data. */
bool __init process_bit1(struct writer *wr, struct rc *rc, struct cstate *cst, u16 *p,
			 int pos_state, u16 *prob)
{
	int offset;
	u16 *prob_len;
	int num_bits;
	int len;
	bool new_match = false;

	if (rc_get_bit(rc, p + LZMA_IS_REP + cst->state)) {
		if (!rc_get_bit(rc, p + LZMA_IS_REP_G0 + cst->state)) {
			prob = p + LZMA_IS_REP_0_LONG + (cst->state << LZMA_NUM_POS_BITS_MAX) + pos_state;
			if (!rc_get_bit(rc, prob)) {
				/* A single byte at the last distance. */
				cst->state = cst->state < LZMA_NUM_LIT_STATES ? 9 : 11;
				if (!distance_ok(wr, rc, cst->rep0))
					return false;
				copy_bytes(wr, cst->rep0, 1);
				return true;
			}
		} else {
			u32 distance;
			if (!rc_get_bit(rc, p + LZMA_IS_REP_G1 + cst->state)) {
				distance = cst->rep1;
			} else {
				if (!rc_get_bit(rc, p + LZMA_IS_REP_G2 + cst->state)) {
					distance = cst->rep2;
				} else {
					distance = cst->rep3;
					cst->rep3 = cst->rep2;
				}
				cst->rep2 = cst->rep1;
			}
			cst->rep1 = cst->rep0;
			cst->rep0 = distance;
		}
		cst->state = cst->state < LZMA_NUM_LIT_STATES ? 8 : 11;
		prob = p + LZMA_REP_LEN_CODER;
	} else {
		cst->rep3 = cst->rep2;
		cst->rep2 = cst->rep1;
		cst->rep1 = cst->rep0;
		cst->state = cst->state < LZMA_NUM_LIT_STATES ? 7 : 10;
		prob = p + LZMA_LEN_CODER;
		new_match = true;
	}

	/* The length. */
	prob_len = prob + LZMA_LEN_CHOICE;
	if (!rc_get_bit(rc, prob_len)) {
		prob_len = prob + LZMA_LEN_LOW + (pos_state << LZMA_LEN_NUM_LOW_BITS);
		offset = 0;
		num_bits = LZMA_LEN_NUM_LOW_BITS;
	} else {
		prob_len = prob + LZMA_LEN_CHOICE_2;
		if (!rc_get_bit(rc, prob_len)) {
			prob_len = prob + LZMA_LEN_MID + (pos_state << LZMA_LEN_NUM_MID_BITS);
			offset = 1 << LZMA_LEN_NUM_LOW_BITS;
			num_bits = LZMA_LEN_NUM_MID_BITS;
		} else {
			prob_len = prob + LZMA_LEN_HIGH;
			offset = (1 << LZMA_LEN_NUM_LOW_BITS) + (1 << LZMA_LEN_NUM_MID_BITS);
			num_bits = LZMA_LEN_NUM_HIGH_BITS;
		}
	}
	len = rc_bit_tree(rc, prob_len, num_bits) + offset;

	/* A new match's distance: its slot, then direct and align bits. */
	if (new_match) {
		int len_state = len < LZMA_NUM_LEN_TO_POS_STATES - 1 ? len : LZMA_NUM_LEN_TO_POS_STATES - 1;
		prob = p + LZMA_POS_SLOT + (len_state << LZMA_NUM_POS_SLOT_BITS);
		int pos_slot = rc_bit_tree(rc, prob, LZMA_NUM_POS_SLOT_BITS);
		if (pos_slot >= LZMA_START_POS_MODEL_INDEX) {
			num_bits = (pos_slot >> 1) - 1;
			cst->rep0 = 2 | (pos_slot & 1);
			if (pos_slot < LZMA_END_POS_MODEL_INDEX) {
				cst->rep0 <<= num_bits;
				prob = p + LZMA_SPEC_POS + cst->rep0 - pos_slot - 1;
				cst->rep0 += rc_bit_tree_reverse(rc, prob, num_bits);
			} else {
				for (num_bits -= LZMA_NUM_ALIGN_BITS; num_bits; num_bits--)
					cst->rep0 = (cst->rep0 << 1) | rc_direct_bit(rc);
				cst->rep0 <<= LZMA_NUM_ALIGN_BITS;
				cst->rep0 += rc_bit_tree_reverse(rc, p + LZMA_ALIGN, LZMA_NUM_ALIGN_BITS);
			}
		} else {
			cst->rep0 = pos_slot;
		}
		/* All ones, made 0 here, is the end marker. */
		if (++cst->rep0 == 0)
			return true;
	}
	if (!distance_ok(wr, rc, cst->rep0))
		return false;
	len += LZMA_MATCH_MIN_LEN;
	copy_bytes(wr, cst->rep0, len);
	return true;
}

} // namespace

int __init unlzma(unsigned char *buf, long in_len, long (*fill)(void *, unsigned long),
		  long (*flush)(void *, unsigned long), unsigned char *output, long *posp,
		  void (*error)(const char *x))
{
	struct lzma_header header;
	int lc, pb, lp;
	u32 pos_state_mask;
	u32 literal_pos_mask;
	u16 *p;
	int num_probs;
	struct rc rc = {};
	int i, mi;
	struct writer wr = {};
	struct cstate cst = {};
	unsigned char *inbuf;
	int ret = -1;

	rc.error = error;
	if (buf) {
		inbuf = buf;
	} else {
		inbuf = static_cast<unsigned char *>(kmalloc(LZMA_IOBUF_SIZE, GFP_KERNEL));
		in_len = 0;
	}
	if (!inbuf) {
		error("Could not allocate input buffer");
		goto exit_0;
	}

	cst.state = 0;
	cst.rep0 = cst.rep1 = cst.rep2 = cst.rep3 = 1;
	wr.header = &header;
	wr.flush = flush;

	rc.fill = fill ? fill : nofill;
	rc.buffer = inbuf;
	rc.buffer_size = in_len;
	rc.ptr = inbuf;
	rc.buffer_end = inbuf + in_len;

	/* The header: properties, dictionary size, uncompressed size (little-endian). */
	header.pos = rc_byte(&rc);
	header.dict_size = 0;
	for (i = 0; i < 4; i++)
		header.dict_size |= (u32)rc_byte(&rc) << (8 * i);
	header.dst_size = 0;
	for (i = 0; i < 8; i++)
		header.dst_size |= (u64)rc_byte(&rc) << (8 * i);
	if (rc.eof)
		goto exit_1;
	if (header.pos >= (9 * 5 * 5)) {
		error("bad header");
		goto exit_1;
	}
	mi = header.pos;
	lc = mi % 9;
	mi /= 9;
	lp = mi % 5;
	pb = mi / 5;
	pos_state_mask = (1 << pb) - 1;
	literal_pos_mask = (1 << lp) - 1;
	if (header.dict_size == 0)
		header.dict_size = 1;

	if (output) {
		wr.buffer = output;
	} else {
		wr.bufsize = header.dst_size < header.dict_size ? header.dst_size : header.dict_size;
		wr.buffer = static_cast<u8 *>(vmalloc(wr.bufsize ? wr.bufsize : 1));
	}
	if (wr.buffer == NULL)
		goto exit_1;

	num_probs = LZMA_BASE_SIZE + (LZMA_LIT_SIZE << (lc + lp));
	p = static_cast<u16 *>(vmalloc(num_probs * sizeof(*p)));
	if (p == NULL)
		goto exit_2;
	for (i = 0; i < num_probs; i++)
		p[i] = (1 << RC_MODEL_TOTAL_BITS) >> 1;

	rc_init_code(&rc);

	while (get_pos(&wr) < header.dst_size) {
		if (rc.eof || wr.failed)
			goto exit_3;
		int pos_state = get_pos(&wr) & pos_state_mask;
		u16 *prob = p + LZMA_IS_MATCH + (cst.state << LZMA_NUM_POS_BITS_MAX) + pos_state;
		if (!rc_get_bit(&rc, prob)) {
			process_bit0(&wr, &rc, &cst, p, pos_state, prob, lc, literal_pos_mask);
		} else {
			if (!process_bit1(&wr, &rc, &cst, p, pos_state, prob))
				goto exit_3;
			if (cst.rep0 == 0)
				break;
		}
	}
	if (rc.eof || wr.failed)
		goto exit_3;

	if (posp)
		*posp = rc.ptr - rc.buffer;
	if (!wr.flush || wr.flush(wr.buffer, wr.buffer_pos) == (long)wr.buffer_pos)
		ret = 0;
exit_3:
	vfree(p);
exit_2:
	if (!output)
		vfree(wr.buffer);
exit_1:
	if (!buf)
		kfree(inbuf);
exit_0:
	return ret;
}
