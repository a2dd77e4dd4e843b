// SPDX-License-Identifier: GPL-2.0
// kernel: arch/arm/lib/usercopy.S arch/arm/lib/uaccess.cpp arch/arm/lib/fill.S arch/arm/lib/copy.S arch/arm/lib/call_with_stack.S
// kernel: arch/arm/lib/csum.S arch/arm/lib/csumpartialcopyuser.S
/*
 * The user-memory primitives on their non-fault paths: the block copiers
 * and the clearer against byte-wise references for every length 0..300 at
 * source and destination alignments 0..7 (guard bytes around the written
 * side), the range checks of the callers, the single-value accessors'
 * bounds and register convention, and an exception-table entry for every
 * user access. The routines find the address limit in the thread_info at
 * the base of the 8 KiB stack, so each case runs on a stack of its own.
 */
#include "harness.h"
#include <asm/thread_info.h>
#include <asm/checksum.h>
#include <asm/uaccess.h>
#include <norva/errno.h>
#include <norva/extable.h>
#include <norva/string.h>

extern "C" {
void call_with_stack(void (*fn)(void *), void *arg, void *sp);
unsigned long __copy_to_user_std(void __user *to, const void *from, unsigned long n);
unsigned long __clear_user_std(void __user *addr, unsigned long n);
int __get_user_1(void), __get_user_2(void), __get_user_4(void), __get_user_8(void);
int __put_user_1(void), __put_user_2(void), __put_user_4(void), __put_user_8(void);
int __get_user_bad(void), __get_user_bad8(void), __put_user_bad(void);
}

#define GUARD 0xe7
#define MAXLEN 300

static union thread_union case_thread __attribute__((aligned(THREAD_SIZE)));

/* Runs fn on case_thread's stack with the given address limit. */
static void on_thread(unsigned long limit, void (*fn)(void *))
{
	case_thread.thread_info.addr_limit = limit;
	call_with_stack(fn, nullptr, (char *)&case_thread + THREAD_SIZE);
}

static u8 src_buf[MAXLEN + 64] __attribute__((aligned(8)));
static u8 dst_buf[MAXLEN + 64] __attribute__((aligned(8)));
static u8 ref_buf[MAXLEN + 64] __attribute__((aligned(8)));

static __no_libcall void ref_fill(u8 *p, u8 c, size_t n)
{
	for (size_t i = 0; i < n; i++)
		p[i] = c;
}

static __no_libcall void ref_copy(u8 *d, const u8 *s, size_t n)
{
	for (size_t i = 0; i < n; i++)
		d[i] = s[i];
}

static __no_libcall bool same(const u8 *a, const u8 *b, size_t n)
{
	for (size_t i = 0; i < n; i++)
		if (a[i] != b[i])
			return false;
	return true;
}

static void random_bytes(u8 *p, size_t n)
{
	for (size_t i = 0; i < n; i++)
		p[i] = (u8)arch_random();
}

static void report(const char *what, size_t n, unsigned sa, unsigned da)
{
	arch_puts("    ");
	arch_puts(what);
	arch_puts(": length ");
	arch_puthex(n);
	arch_puts(" source align ");
	arch_puthex(sa);
	arch_puts(" destination align ");
	arch_puthex(da);
	arch_puts("\n");
}

enum which { FROM, TO, TO_STD };

/* Every length and alignment pair through one copier. */
static void sweep_copy(enum which w)
{
	for (size_t n = 0; n <= MAXLEN && !arch_failed(); n++)
		for (unsigned sa = 0; sa < 8; sa++)
			for (unsigned da = 0; da < 8; da++) {
				u8 *s = src_buf + sa, *d = dst_buf + 16 + da;
				random_bytes(s, n);
				ref_fill(dst_buf, GUARD, sizeof(dst_buf));
				ref_fill(ref_buf, GUARD, sizeof(ref_buf));
				ref_copy(ref_buf + 16 + da, s, n);
				unsigned long r = w == FROM ? copy_from_user(d, s, n)
					: w == TO ? copy_to_user(d, s, n)
					: __copy_to_user_std(d, s, n);
				CHECK_EQ(r, 0);
				if (!same(dst_buf, ref_buf, sizeof(dst_buf))) {
					report("copy differs", n, sa, da);
					CHECK(false);
					return;
				}
			}
}

static void from_user_sweep(void *) { sweep_copy(FROM); }
static void to_user_sweep(void *) { sweep_copy(TO); }
static void to_user_std_sweep(void *) { sweep_copy(TO_STD); }

ARCH_TEST(copy_from_user_every_length_and_alignment)
{
	on_thread(USER_DS, from_user_sweep);
}

ARCH_TEST(copy_to_user_every_length_and_alignment)
{
	on_thread(USER_DS, to_user_sweep);
	on_thread(USER_DS, to_user_std_sweep);
}

/* The kernel limit admits every range; the copiers' masking leaves it alone. */
ARCH_TEST(copies_under_the_kernel_limit)
{
	on_thread(KERNEL_DS, from_user_sweep);
	on_thread(KERNEL_DS, to_user_sweep);
}

static void sweep_clear(unsigned long (*clear)(void __user *, unsigned long))
{
	for (size_t n = 0; n <= MAXLEN && !arch_failed(); n++)
		for (unsigned da = 0; da < 8; da++) {
			ref_fill(dst_buf, GUARD, sizeof(dst_buf));
			ref_fill(ref_buf, GUARD, sizeof(ref_buf));
			ref_fill(ref_buf + 16 + da, 0, n);
			CHECK_EQ(clear(dst_buf + 16 + da, n), 0);
			if (!same(dst_buf, ref_buf, sizeof(dst_buf))) {
				report("clear differs", n, 0, da);
				CHECK(false);
				return;
			}
		}
}

static void clear_sweep(void *)
{
	sweep_clear(clear_user);
	sweep_clear(__clear_user_std);
}

ARCH_TEST(clear_user_every_length_and_alignment)
{
	on_thread(USER_DS, clear_sweep);
}

/* Ranges the callers must refuse without touching either side. */
static void range_checks(void *)
{
	static const struct {
		unsigned long addr, n;
		bool ok;
	} cases[] = {
		{USER_DS, 0, true},            /* empty range at the limit */
		{USER_DS - 4, 8, false},       /* crosses the limit */
		{USER_DS, 1, false},           /* starts at the limit */
		{0xfffffff0UL, 0x20, false},   /* wraps past 2^32 */
		{0xffffffffUL, 1, false},
	};
	for (const auto &c : cases) {
		ref_fill(dst_buf, 0xaa, sizeof(dst_buf));
		unsigned long r = copy_from_user(dst_buf, (const void __user *)c.addr, c.n);
		CHECK_EQ(r, c.ok ? 0 : c.n);
		/* A refused copy zero-fills the whole kernel buffer, and no more. */
		for (size_t i = 0; i < c.n; i++)
			CHECK_EQ(dst_buf[i], 0);
		CHECK_EQ(dst_buf[c.n], 0xaa);
		CHECK_EQ(copy_to_user((void __user *)c.addr, src_buf, c.n), c.ok ? 0 : c.n);
		CHECK_EQ(clear_user((void __user *)c.addr, c.n), c.ok ? 0 : c.n);
	}
}

ARCH_TEST(callers_refuse_ranges_beyond_the_limit)
{
	on_thread(USER_DS, range_checks);
}

/* The hardened check every copy makes of its kernel buffer, recorded here. */
static struct {
	const void *ptr;
	unsigned long n;
	bool to_user;
	int calls;
} object_check;

extern "C" void __check_object_size(const void *ptr, unsigned long n, bool to_user)
{
	object_check = {ptr, n, to_user, object_check.calls + 1};
}

static void object_checks(void *)
{
	volatile unsigned long len = 24; /* a count not fixed at build time */
	const void __user *user = (const void __user *)(src_buf + 8);

	object_check = {};
	CHECK_EQ(copy_from_user(dst_buf + 3, user, len), 0);
	CHECK(object_check.calls == 1 && object_check.ptr == dst_buf + 3);
	CHECK(object_check.n == 24 && !object_check.to_user);
	CHECK_EQ(copy_to_user((void __user *)dst_buf, src_buf + 5, len), 0);
	CHECK(object_check.calls == 2 && object_check.ptr == src_buf + 5 && object_check.to_user);
	CHECK_EQ(__copy_from_user(dst_buf, user, len), 0);
	CHECK(object_check.calls == 3 && object_check.ptr == dst_buf && !object_check.to_user);
	/* A count fixed at build time is the compiler's to check: no call. */
	CHECK_EQ(copy_from_user(dst_buf, user, 16), 0);
	CHECK_EQ(object_check.calls, 3);
}

ARCH_TEST(copies_check_the_kernel_buffer)
{
	on_thread(USER_DS, object_checks);
}

/* The single-value accessors, called with their own register convention. */
struct got {
	int err;
	u32 lo, hi;
	bool kept; /* r1 and ip survived */
};

#define GET_CALL(fn, addr, lim)                                                         \
	({                                                                              \
		register unsigned long r0_ asm("r0") = (addr);                         \
		register unsigned long r1_ asm("r1") = (lim) - 1;                      \
		register u32 r2_ asm("r2") = 0x5a5a5a5a;                                \
		register u32 r3_ asm("r3") = 0xa5a5a5a5;                                \
		register u32 ip_ asm("ip") = 0x12345678;                                \
		asm volatile("bl " #fn                                                  \
			     : "+r"(r0_), "+r"(r1_), "+r"(r2_), "+r"(r3_), "+r"(ip_)    \
			     :                                                          \
			     : "lr", "cc", "memory");                                   \
		struct got g_ = {(int)r0_, r2_, r3_,                                    \
				 r1_ == (lim) - 1 && ip_ == 0x12345678};                \
		g_;                                                                     \
	})

#define PUT_CALL(fn, addr, lim, lo, hi)                                                 \
	({                                                                              \
		register unsigned long r0_ asm("r0") = (addr);                         \
		register unsigned long r1_ asm("r1") = (lim) - 1;                      \
		register u32 r2_ asm("r2") = (lo);                                      \
		register u32 r3_ asm("r3") = (hi);                                      \
		asm volatile("bl " #fn                                                  \
			     : "+r"(r0_), "+r"(r1_), "+r"(r2_), "+r"(r3_)               \
			     :                                                          \
			     : "ip", "lr", "cc", "memory");                             \
		struct got g_ = {(int)r0_, r2_, r3_,                                    \
				 r1_ == (lim) - 1 && r2_ == (lo) && r3_ == (hi)};       \
		g_;                                                                     \
	})

static u8 val_buf[32] __attribute__((aligned(8)));

ARCH_TEST(get_user_bounds_and_values)
{
	for (int i = 0; i < 32; i++)
		val_buf[i] = (u8)(0x10 + i);
	unsigned long base = (unsigned long)val_buf;
	unsigned long lim = base + 16; /* a limit just past val_buf[15] */

	struct got g = GET_CALL(__get_user_1, base + 15, lim);
	CHECK_EQ(g.err, 0);
	CHECK_EQ(g.lo, 0x1f);
	CHECK(g.kept);
	g = GET_CALL(__get_user_1, base + 16, lim);
	CHECK_EQ(g.err, -EFAULT);
	CHECK_EQ(g.lo, 0);
	CHECK(g.kept);

	g = GET_CALL(__get_user_2, base + 13, lim); /* odd address */
	CHECK_EQ(g.err, 0);
	CHECK_EQ(g.lo, 0x1e1d);
	g = GET_CALL(__get_user_2, base + 15, lim);
	CHECK_EQ(g.err, -EFAULT);
	CHECK_EQ(g.lo, 0);

	g = GET_CALL(__get_user_4, base + 12, lim);
	CHECK_EQ(g.err, 0);
	CHECK_EQ(g.lo, 0x1f1e1d1c);
	CHECK(g.kept);
	g = GET_CALL(__get_user_4, base + 13, lim);
	CHECK_EQ(g.err, -EFAULT);
	CHECK_EQ(g.lo, 0);
	/* The kernel limit still refuses a range that passes 2^32. */
	g = GET_CALL(__get_user_4, 0xfffffffeUL, KERNEL_DS);
	CHECK_EQ(g.err, -EFAULT);
	CHECK_EQ(g.lo, 0);
	CHECK(g.kept);
	g = GET_CALL(__get_user_4, base + 28, KERNEL_DS);
	CHECK_EQ(g.err, 0);
	CHECK_EQ(g.lo, 0x2f2e2d2c);

	g = GET_CALL(__get_user_8, base + 8, lim);
	CHECK_EQ(g.err, 0);
	CHECK_EQ(g.lo, 0x1b1a1918);
	CHECK_EQ(g.hi, 0x1f1e1d1c);
	CHECK(g.kept);
	g = GET_CALL(__get_user_8, base + 9, lim);
	CHECK_EQ(g.err, -EFAULT);
	CHECK_EQ(g.lo, 0);
	CHECK_EQ(g.hi, 0);
	g = GET_CALL(__get_user_8, 0xfffffffcUL, KERNEL_DS);
	CHECK_EQ(g.err, -EFAULT);
	CHECK_EQ(g.hi, 0);
}

ARCH_TEST(put_user_bounds_and_values)
{
	unsigned long base = (unsigned long)val_buf;
	unsigned long lim = base + 16;
	static const struct {
		int size;
		unsigned long off;
		bool ok;
	} cases[] = {
		{1, 15, true}, {1, 16, false}, {2, 13, true}, {2, 15, false},
		{4, 12, true}, {4, 13, false}, {8, 8, true},  {8, 9, false},
	};
	for (const auto &c : cases) {
		ref_fill(val_buf, GUARD, sizeof(val_buf));
		ref_fill(ref_buf, GUARD, sizeof(val_buf));
		const u32 lo = 0x44332211, hi = 0x88776655;
		struct got g;
		if (c.size == 1)
			g = PUT_CALL(__put_user_1, base + c.off, lim, lo, hi);
		else if (c.size == 2)
			g = PUT_CALL(__put_user_2, base + c.off, lim, lo, hi);
		else if (c.size == 4)
			g = PUT_CALL(__put_user_4, base + c.off, lim, lo, hi);
		else
			g = PUT_CALL(__put_user_8, base + c.off, lim, lo, hi);
		CHECK_EQ(g.err, c.ok ? 0 : -EFAULT);
		CHECK(g.kept);
		if (c.ok) {
			const u8 bytes[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
			ref_copy(ref_buf + c.off, bytes, c.size);
		}
		/* Only the accepted bytes change; a refused store writes nothing. */
		if (!same(val_buf, ref_buf, sizeof(val_buf))) {
			report("put_user wrote wrong bytes", c.size, 0, c.off);
			CHECK(false);
		}
	}
	ref_fill(val_buf, GUARD, sizeof(val_buf));
	struct got g = PUT_CALL(__put_user_4, 0xfffffffeUL, KERNEL_DS, 1, 2);
	CHECK_EQ(g.err, -EFAULT);
}

static const struct exception_table_entry *find_entry(unsigned long insn)
{
	for (const struct exception_table_entry *e = __start___ex_table; e < __stop___ex_table;
	     e++)
		if (e->insn == insn)
			return e;
	return nullptr;
}

/*
 * Every entry names a load or store inside the routines and resumes inside
 * them; the accessors' loads and stores (after the five-instruction range
 * check) resume at the failure tail of their kind.
 */
ARCH_TEST(exception_table_entries)
{
	const unsigned long lo = (unsigned long)arm_copy_from_user;
	const unsigned long hi = (unsigned long)__put_user_bad + 8;
	size_t entries = 0;
	for (const struct exception_table_entry *e = __start___ex_table; e < __stop___ex_table;
	     e++) {
		CHECK(e->insn >= lo && e->insn < hi);
		CHECK(e->fixup >= lo && e->fixup < hi);
		u32 insn = *(const u32 *)e->insn;
		CHECK_EQ((insn >> 26) & 3, 1); /* single data transfer */
		entries++;
	}
	CHECK(entries > 0);

	static const struct {
		int (*fn)(void);
		int accesses;
		int (*fixup)(void);
	} acc[] = {
		{__get_user_1, 1, __get_user_bad},  {__get_user_2, 2, __get_user_bad},
		{__get_user_4, 1, __get_user_bad},  {__get_user_8, 2, __get_user_bad8},
		{__put_user_1, 1, __put_user_bad},  {__put_user_2, 2, __put_user_bad},
		{__put_user_4, 1, __put_user_bad},  {__put_user_8, 2, __put_user_bad},
	};
	for (const auto &a : acc) {
		unsigned long at = (unsigned long)a.fn + 20;
		if (a.fn == __put_user_2)
			at += 4; /* the high byte is shifted out first */
		for (int k = 0; k < a.accesses; k++) {
			const struct exception_table_entry *e = find_entry(at + 4 * k);
			CHECK(e != nullptr);
			if (e)
				CHECK_EQ(e->fixup, (unsigned long)a.fixup);
		}
	}
}

/*
 * Faults. The megabyte at HOLE is unmapped for these cases, and the
 * harness's fix-up vector table resumes a data abort at the fix-up that the
 * exception table names for the faulting instruction (a fault without an
 * entry ends the program as a failure), as the kernel's fault handler does.
 */
#define HOLE 0x4f000000UL

extern "C" u32 __pgtable[];

static u32 saved_section, saved_vbar;

static void with_hole(bool on)
{
	u32 *entry = &__pgtable[HOLE >> 20];
	if (on) {
		saved_section = *entry;
		*entry = 0;
		asm volatile("mrc p15, 0, %0, c12, c0, 0" : "=r"(saved_vbar));
	}
	else
		*entry = saved_section;
	asm volatile("dsb\n\tmcr p15, 0, %0, c8, c7, 0\n\tdsb\n\tisb" ::"r"(0) : "memory");
	asm volatile("mcr p15, 0, %0, c12, c0, 0\n\tisb"
		     ::"r"(on ? (u32)arch_fixup_vectors : saved_vbar) : "memory");
}

/* One call must fault exactly once, at or beyond the hole. */
#define EXPECT_ONE_FAULT(call)                                  \
	({                                                      \
		unsigned long before_ = arch_fixup_count;                 \
		unsigned long r_ = (call);                      \
		CHECK_EQ(arch_fixup_count - before_, 1);                  \
		CHECK(arch_fixup_address >= HOLE);                 \
		r_;                                             \
	})

/* The same for a masked pointer: its one fault is at address 0. */
#define EXPECT_MASKED_FAULT(call)                               \
	({                                                      \
		unsigned long before_ = arch_fixup_count;       \
		unsigned long r_ = (call);                      \
		CHECK_EQ(arch_fixup_count - before_, 1);        \
		CHECK_EQ(arch_fixup_address, 0);                \
		r_;                                             \
	})

static u8 kbuf[4096] __attribute__((aligned(8)));

static void fault_copies(void *)
{
	u8 *const hole = (u8 *)HOLE;

	/* Whole page, the user side 1000 bytes before the hole. */
	random_bytes(hole - 1000, 1000);
	with_hole(true);
	ref_fill(kbuf, 0x5c, sizeof(kbuf));
	CHECK_EQ(EXPECT_ONE_FAULT(copy_to_user(hole - 1000, kbuf, 4096)), 3096);
	unsigned long r = EXPECT_ONE_FAULT(copy_from_user(kbuf, hole - 1000, 4096));
	CHECK(r >= 3096 && r <= 3096 + 32);
	CHECK(same(kbuf, hole - 1000, 4096 - r));
	for (size_t i = 4096 - r; i < 4096; i++)
		CHECK_EQ(kbuf[i], 0);
	CHECK_EQ(EXPECT_ONE_FAULT(clear_user(hole - 1000, 4096)), 4096);
	with_hole(false);
	for (size_t i = 0; i < 1000; i++)
		CHECK_EQ(hole[i - 1000], 0);

	/* k bytes before the hole at every kernel alignment, both directions. */
	for (size_t k = 0; k <= 72 && !arch_failed(); k++)
		for (unsigned ka = 0; ka < 4; ka++) {
			const size_t n = k + 40;
			u8 *u = hole - k, *kp = kbuf + ka;
			random_bytes(u, k);
			with_hole(true);
			random_bytes(kp, n);
			CHECK_EQ(EXPECT_ONE_FAULT(arm_copy_to_user(u, kp, n)), n - k);
			CHECK(same(u, kp, k));
			r = EXPECT_ONE_FAULT(copy_from_user(kp, u, n));
			CHECK(r >= n - k && r <= n - k + 32);
			CHECK(same(kp, u, n - r));
			for (size_t i = n - r; i < n; i++)
				CHECK_EQ(kp[i], 0);
			CHECK_EQ(EXPECT_ONE_FAULT(arm_clear_user(u, n)), n);
			with_hole(false);
			if (arch_failed())
				report("fault copy", n, (unsigned)k, ka);
		}
}

ARCH_TEST(faults_give_the_short_count)
{
	on_thread(USER_DS, fault_copies);
}

/*
 * A destination beyond the limit (reached by a raw call, or by a
 * mispredicted check) is replaced by 0, whose first store faults: the
 * whole count is reported and nothing is written.
 */
static void masked_copies(void *)
{
	static u8 target[64] __attribute__((aligned(8)));
	const unsigned long limit = (unsigned long)target;

	case_thread.thread_info.addr_limit = limit;
	for (size_t n = 1; n <= 40; n += 13)
		for (unsigned off = 0; off < 4; off++) {
			ref_fill(target, GUARD, sizeof(target));
			random_bytes(kbuf, n);
			CHECK_EQ(EXPECT_MASKED_FAULT(arm_copy_to_user(target + off, kbuf, n)), n);
			CHECK_EQ(EXPECT_MASKED_FAULT(arm_copy_from_user(kbuf, target + off, n)), n);
			for (size_t i = 0; i < sizeof(target); i++)
				CHECK_EQ(target[i], GUARD);
		}
	case_thread.thread_info.addr_limit = USER_DS;
}

ARCH_TEST(masked_user_pointer_faults_give_the_whole_count)
{
	with_hole(true);
	on_thread(USER_DS, masked_copies);
	with_hole(false);
}

ARCH_TEST(faults_in_single_value_accesses)
{
	u32 *below = (u32 *)(HOLE - 4);
	*below = 0xdeadbeef;
	with_hole(true);
	struct got g = GET_CALL(__get_user_4, HOLE, USER_DS);
	CHECK_EQ(g.err, -EFAULT);
	CHECK_EQ(g.lo, 0);
	CHECK(g.kept);
	g = GET_CALL(__get_user_2, HOLE - 1, USER_DS); /* second byte faults */
	CHECK_EQ(g.err, -EFAULT);
	CHECK_EQ(g.lo, 0);
	g = GET_CALL(__get_user_8, HOLE - 4, USER_DS); /* second word faults */
	CHECK_EQ(g.err, -EFAULT);
	CHECK_EQ(g.lo, 0);
	CHECK_EQ(g.hi, 0);
	CHECK(g.kept);
	g = GET_CALL(__get_user_4, HOLE - 4, USER_DS);
	CHECK_EQ(g.err, 0);
	CHECK_EQ(g.lo, 0xdeadbeef);
	unsigned long before = arch_fixup_count;
	g = PUT_CALL(__put_user_1, HOLE, USER_DS, 1, 2);
	CHECK_EQ(g.err, -EFAULT);
	CHECK(g.kept);
	g = PUT_CALL(__put_user_8, HOLE - 4, USER_DS, 1, 2);
	CHECK_EQ(g.err, -EFAULT);
	CHECK_EQ(arch_fixup_count - before, 2);
	with_hole(false);
	CHECK_EQ(*below, 1); /* the first word went out before the fault */
}

/*
 * The checksumming copy from user memory: the copy and the sum of the
 * kernel-side copier at every length and alignment, the lanes of the
 * destination, and on a fault -EFAULT with the whole destination zeroed
 * and a zero sum.
 */
static u32 fold16(u32 x)
{
	u64 v = x;
	while (v >> 16)
		v = (v & 0xffff) + (v >> 16);
	return (u32)v;
}

static void csum_user_copies(void *)
{
	static const u32 sums[] = {0, 0x100, 0x12345678, 0xffffffff};

	for (size_t len = 0; len <= 90 && !arch_failed(); len++)
		for (unsigned sa = 0; sa < 4; sa++)
			for (unsigned da = 0; da < 4; da++)
				for (u32 sum : sums) {
					random_bytes(src_buf + sa, len);
					ref_fill(dst_buf, GUARD, len + 8);
					int err = 1234;
					u32 got = csum_partial_copy_from_user(src_buf + sa, dst_buf + da, (int)len,
									      sum, &err);
					u32 want = csum_partial_copy_nocheck(src_buf + sa, ref_buf + da, (int)len, sum);
					CHECK_EQ(err, 1234);
					CHECK_EQ(got, want);
					CHECK(same(dst_buf + da, src_buf + sa, len));
					for (unsigned i = 0; i < da; i++)
						CHECK_EQ(dst_buf[i], GUARD);
					CHECK_EQ(dst_buf[da + len], GUARD);
					/* Sum 0: exactly the sum over the copy at its address. */
					if (sum == 0)
						CHECK_EQ(got, csum_partial(dst_buf + da, (int)len, 0));
					/* The sum is rotated with the result: 0x100 counts as 1 at an odd dst. */
					if (sum == 0x100 && len) {
						u32 base = csum_partial_copy_from_user(src_buf + sa, dst_buf + da, (int)len, 0,
										       &err);
						CHECK_EQ(fold16(got), fold16(base + ((da & 1) ? 1 : 0x100)));
					}
					if (arch_failed())
						report("csum_partial_copy_from_user", len, sa, da);
				}

	/* k readable bytes before the hole at every destination alignment. */
	u8 *const hole = (u8 *)HOLE;
	for (size_t k = 0; k <= 40 && !arch_failed(); k++)
		for (unsigned da = 0; da < 4; da++) {
			const size_t n = k + 24;
			random_bytes(hole - k, k);
			with_hole(true);
			ref_fill(dst_buf, GUARD, n + 8);
			int err = 0;
			u32 got = EXPECT_ONE_FAULT(
				csum_partial_copy_from_user(hole - k, dst_buf + da, (int)n, 0x1234, &err));
			with_hole(false);
			CHECK_EQ(got, 0);
			CHECK_EQ(err, -EFAULT);
			for (size_t i = 0; i < n; i++)
				CHECK_EQ(dst_buf[da + i], 0);
			CHECK_EQ(dst_buf[da + n], GUARD);
			if (arch_failed())
				report("csum_partial_copy_from_user fault", n, (unsigned)k, da);
		}

	/* A source reaching past the address limit is never read: -EFAULT. */
	with_hole(true);
	ref_fill(dst_buf, GUARD, 40);
	int err = 0;
	unsigned long before = arch_fixup_count;
	u32 got = csum_partial_copy_from_user((const void __user *)(USER_DS - 8), dst_buf, 16, 0x55, &err);
	with_hole(false);
	CHECK_EQ(arch_fixup_count - before, 1);
	CHECK(arch_fixup_address < 0x100000); /* the masked pointer, not the limit */
	CHECK_EQ(got, 0);
	CHECK_EQ(err, -EFAULT);
	CHECK_EQ(dst_buf[0], 0);
	CHECK_EQ(dst_buf[15], 0);
	CHECK_EQ(dst_buf[16], GUARD);
}

ARCH_TEST(csum_partial_copy_from_user_sums_and_faults)
{
	on_thread(USER_DS, csum_user_copies);
}
