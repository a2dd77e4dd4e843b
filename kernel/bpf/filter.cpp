// SPDX-License-Identifier: GPL-2.0
/*
 * Classic BPF: the checker every classic program passes (accepted opcodes,
 * constant operands, jump targets, ancillary offsets, a final return, and
 * scratch words written before they are read on every path), creation
 * from user memory with a caller's extra check, and the interpreter that
 * runs a program on a context record. No packet buffers exist on this
 * system: a packet load fails, and a failed load ends the program with 0.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/filter.h>
#include <norva/kernel.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <asm/uaccess.h>

namespace {

/* The accepted opcodes (codes above the table's end are refused too). */
constexpr u16 accepted_codes[] = {
	BPF_ALU | BPF_ADD | BPF_K, BPF_ALU | BPF_ADD | BPF_X, BPF_ALU | BPF_SUB | BPF_K,
	BPF_ALU | BPF_SUB | BPF_X, BPF_ALU | BPF_MUL | BPF_K, BPF_ALU | BPF_MUL | BPF_X,
	BPF_ALU | BPF_DIV | BPF_K, BPF_ALU | BPF_DIV | BPF_X, BPF_ALU | BPF_MOD | BPF_K,
	BPF_ALU | BPF_MOD | BPF_X, BPF_ALU | BPF_AND | BPF_K, BPF_ALU | BPF_AND | BPF_X,
	BPF_ALU | BPF_OR | BPF_K,  BPF_ALU | BPF_OR | BPF_X,  BPF_ALU | BPF_XOR | BPF_K,
	BPF_ALU | BPF_XOR | BPF_X, BPF_ALU | BPF_LSH | BPF_K, BPF_ALU | BPF_LSH | BPF_X,
	BPF_ALU | BPF_RSH | BPF_K, BPF_ALU | BPF_RSH | BPF_X, BPF_ALU | BPF_NEG,
	BPF_LD | BPF_W | BPF_ABS,  BPF_LD | BPF_H | BPF_ABS,  BPF_LD | BPF_B | BPF_ABS,
	BPF_LD | BPF_W | BPF_LEN,  BPF_LD | BPF_W | BPF_IND,  BPF_LD | BPF_H | BPF_IND,
	BPF_LD | BPF_B | BPF_IND,  BPF_LD | BPF_IMM,	     BPF_LD | BPF_MEM,
	BPF_LDX | BPF_W | BPF_LEN, BPF_LDX | BPF_B | BPF_MSH, BPF_LDX | BPF_IMM,
	BPF_LDX | BPF_MEM,	   BPF_ST,		     BPF_STX,
	BPF_MISC | BPF_TAX,	   BPF_MISC | BPF_TXA,	     BPF_RET | BPF_K,
	BPF_RET | BPF_A,	   BPF_JMP | BPF_JA,	     BPF_JMP | BPF_JEQ | BPF_K,
	BPF_JMP | BPF_JEQ | BPF_X, BPF_JMP | BPF_JGE | BPF_K, BPF_JMP | BPF_JGE | BPF_X,
	BPF_JMP | BPF_JGT | BPF_K, BPF_JMP | BPF_JGT | BPF_X, BPF_JMP | BPF_JSET | BPF_K,
	BPF_JMP | BPF_JSET | BPF_X,
};
static_assert(sizeof(accepted_codes) / sizeof(accepted_codes[0]) == 49, "49 accepted opcodes");

bool code_accepted(u16 code)
{
	for (u16 c : accepted_codes)
		if (c == code)
			return true;
	return false;
}

bool is_conditional_jump(u16 code)
{
	return BPF_CLASS(code) == BPF_JMP && BPF_OP(code) != BPF_JA;
}

/* The defined ancillary loads: from the base up to base + 60 in steps of 4. */
bool ancillary_offset(u32 k)
{
	u32 off = k - (u32)SKF_AD_OFF;

	return k >= (u32)SKF_AD_OFF && off < SKF_AD_MAX && !(off & 3);
}

/* Every scratch word a load reads has been stored on every path to it. */
int check_load_and_stores(const struct sock_filter *filter, unsigned int flen)
{
	u16 *masks, memvalid = 0;
	int ret = 0;

	masks = (u16 *)kmalloc_array(flen, sizeof(*masks), GFP_KERNEL);
	if (!masks)
		return -ENOMEM;
	memset(masks, 0xff, flen * sizeof(*masks));
	for (unsigned int pc = 0; pc < flen; pc++) {
		const struct sock_filter *f = &filter[pc];

		memvalid &= masks[pc];
		switch (f->code) {
		case BPF_ST:
		case BPF_STX:
			memvalid |= 1 << f->k;
			break;
		case BPF_LD | BPF_MEM:
		case BPF_LDX | BPF_MEM:
			if (!(memvalid & (1 << f->k))) {
				ret = -EINVAL;
				goto out;
			}
			break;
		case BPF_JMP | BPF_JA:
			masks[pc + 1 + f->k] &= memvalid;
			memvalid = ~0;
			break;
		default:
			if (is_conditional_jump(f->code)) {
				masks[pc + 1 + f->jt] &= memvalid;
				masks[pc + 1 + f->jf] &= memvalid;
				memvalid = ~0;
			}
			break;
		}
	}
out:
	kfree(masks);
	return ret;
}

void free_orig(struct sock_fprog_kern *orig)
{
	if (orig) {
		kfree(orig->filter);
		kfree(orig);
	}
}

int bpf_prog_store_orig_filter(struct bpf_prog *fp, const struct sock_filter *insns)
{
	struct sock_fprog_kern *orig = (struct sock_fprog_kern *)kmalloc(sizeof(*orig), GFP_KERNEL);

	if (!orig)
		return -ENOMEM;
	orig->len = (u16)fp->len;
	orig->filter = (struct sock_filter *)kmemdup(insns, fp->len * sizeof(*insns), GFP_KERNEL | __GFP_NOWARN);
	if (!orig->filter) {
		kfree(orig);
		return -ENOMEM;
	}
	fp->orig_prog = orig;
	return 0;
}

} /* namespace */

extern "C" {

int bpf_check_classic(const struct sock_filter *filter, unsigned int flen)
{
	if (!flen || flen > BPF_MAXINSNS)
		return -EINVAL;
	for (unsigned int pc = 0; pc < flen; pc++) {
		const struct sock_filter *f = &filter[pc];

		if (!code_accepted(f->code))
			return -EINVAL;
		switch (f->code) {
		case BPF_ALU | BPF_DIV | BPF_K:
		case BPF_ALU | BPF_MOD | BPF_K:
			if (!f->k)
				return -EINVAL;
			break;
		case BPF_ALU | BPF_LSH | BPF_K:
		case BPF_ALU | BPF_RSH | BPF_K:
			if (f->k >= 32)
				return -EINVAL;
			break;
		case BPF_LD | BPF_MEM:
		case BPF_LDX | BPF_MEM:
		case BPF_ST:
		case BPF_STX:
			if (f->k >= BPF_MEMWORDS)
				return -EINVAL;
			break;
		case BPF_JMP | BPF_JA:
			if (f->k >= (unsigned int)(flen - pc - 1))
				return -EINVAL;
			break;
		case BPF_LD | BPF_W | BPF_ABS:
		case BPF_LD | BPF_H | BPF_ABS:
		case BPF_LD | BPF_B | BPF_ABS:
			if (!ancillary_offset(f->k) && f->k >= (u32)SKF_AD_OFF)
				return -EINVAL;
			break;
		default:
			if (is_conditional_jump(f->code) && (pc + f->jt + 1 >= flen || pc + f->jf + 1 >= flen))
				return -EINVAL;
			break;
		}
	}
	switch (filter[flen - 1].code) {
	case BPF_RET | BPF_K:
	case BPF_RET | BPF_A:
		return check_load_and_stores(filter, flen);
	}
	return -EINVAL;
}
EXPORT_SYMBOL(bpf_check_classic);

int bpf_prog_create_from_user(struct bpf_prog **pfp, struct sock_fprog *fprog, bpf_aux_classic_check_t trans,
			      bool save_orig)
{
	unsigned int len = fprog->len;
	struct bpf_prog *fp;
	int err;

	if (!fprog->filter || !len || len > BPF_MAXINSNS)
		return -EINVAL;
	fp = (struct bpf_prog *)kzalloc(sizeof(*fp) + len * sizeof(struct sock_filter), GFP_KERNEL);
	if (!fp)
		return -ENOMEM;
	fp->len = len;
	if (copy_from_user(fp->insns, fprog->filter, len * sizeof(struct sock_filter))) {
		err = -EFAULT;
		goto release;
	}
	if (save_orig) {
		err = bpf_prog_store_orig_filter(fp, fp->insns);
		if (err)
			goto release;
	}
	err = bpf_check_classic(fp->insns, len);
	if (!err && trans)
		err = trans(fp->insns, len);
	if (err)
		goto release;
	*pfp = fp;
	return 0;

release:
	bpf_prog_destroy(fp);
	return err;
}
EXPORT_SYMBOL_GPL(bpf_prog_create_from_user);

void bpf_prog_destroy(struct bpf_prog *fp)
{
	if (!fp)
		return;
	free_orig(fp->orig_prog);
	kfree(fp);
}
EXPORT_SYMBOL_GPL(bpf_prog_destroy);

/*
 * The checker guarantees forward jumps inside the program, scratch words
 * in range and a final return, so the walk always ends at a return.
 */
u32 bpf_prog_run(const struct bpf_prog *prog, const void *ctx)
{
	u32 a = 0, x = 0, mem[BPF_MEMWORDS];
	const struct sock_filter *f = prog->insns;

	for (unsigned int pc = 0; pc < prog->len; pc++) {
		const struct sock_filter *i = &f[pc];
		u32 src = BPF_SRC(i->code) == BPF_X ? x : i->k;

		switch (BPF_CLASS(i->code)) {
		case BPF_ALU:
			switch (BPF_OP(i->code)) {
			case BPF_ADD: a += src; break;
			case BPF_SUB: a -= src; break;
			case BPF_MUL: a *= src; break;
			case BPF_DIV:
				if (!src)
					return 0;
				a /= src;
				break;
			case BPF_MOD:
				if (!src)
					return 0;
				a %= src;
				break;
			case BPF_AND: a &= src; break;
			case BPF_OR: a |= src; break;
			case BPF_XOR: a ^= src; break;
			/* A shift by 32 or more clears the register, as the processor's does. */
			case BPF_LSH: a = src < 32 ? a << src : 0; break;
			case BPF_RSH: a = src < 32 ? a >> src : 0; break;
			case BPF_NEG: a = -a; break;
			}
			break;
		case BPF_JMP:
			switch (BPF_OP(i->code)) {
			case BPF_JA: pc += i->k; break;
			case BPF_JEQ: pc += a == src ? i->jt : i->jf; break;
			case BPF_JGT: pc += a > src ? i->jt : i->jf; break;
			case BPF_JGE: pc += a >= src ? i->jt : i->jf; break;
			case BPF_JSET: pc += (a & src) ? i->jt : i->jf; break;
			}
			break;
		case BPF_RET:
			return BPF_RVAL(i->code) == BPF_A ? a : i->k;
		case BPF_ST:
			mem[i->k] = a;
			break;
		case BPF_STX:
			mem[i->k] = x;
			break;
		case BPF_MISC:
			if (BPF_MISCOP(i->code) == BPF_TAX)
				x = a;
			else
				a = x;
			break;
		case BPF_LD:
			switch (BPF_MODE(i->code)) {
			case BPF_IMM: a = i->k; break;
			case BPF_MEM: a = mem[i->k]; break;
			default:
				/* A packet load: it fails without a packet buffer. */
				return 0;
			}
			break;
		case BPF_LDX:
			if (i->code == BPF_LDX_W_ABS) {
				/* A 32-bit word of the context record; the caller's check bounds k. */
				memcpy(&a, (const u8 *)ctx + i->k, sizeof(a));
				break;
			}
			switch (BPF_MODE(i->code)) {
			case BPF_IMM: x = i->k; break;
			case BPF_MEM: x = mem[i->k]; break;
			default:
				return 0;
			}
			break;
		}
	}
	return 0;
}
EXPORT_SYMBOL_GPL(bpf_prog_run);

} /* extern "C" */
