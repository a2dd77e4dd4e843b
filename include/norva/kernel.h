/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The small helpers that nearly every kernel source uses. Arithmetic,
 * min/max and the sorting and search helpers are declared in their own
 * headers and gathered here.
 */
#ifndef _NORVA_KERNEL_H
#define _NORVA_KERNEL_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <norva/stddef.h>
#include <norva/stdarg.h>
#include <norva/limits.h>
#include <norva/bits.h>
#include <norva/err.h>
#include <norva/printk.h>
#include <norva/bug.h>
#include <norva/container_of.h>

#define ARRAY_SIZE(arr) (sizeof(arr) / sizeof((arr)[0]))

/*
 * The type of x as arithmetic sees it: without const or volatile, and with
 * the promotions any arithmetic on x applies anyway.
 */
#define __unqual_typeof(x) __typeof__((x) + 0)

#define __ALIGN_KERNEL_MASK(x, mask) (((x) + (mask)) & ~(mask))
#define __ALIGN_KERNEL(x, a) __ALIGN_KERNEL_MASK(x, (__unqual_typeof(x))(a)-1)
#define ALIGN(x, a) __ALIGN_KERNEL((x), (a))
#define ALIGN_DOWN(x, a) __ALIGN_KERNEL((x) - ((a)-1), (a))
#define PTR_ALIGN(p, a) ((__typeof__(p))ALIGN((unsigned long)(p), (a)))
#define IS_ALIGNED(x, a) (((x) & ((__unqual_typeof(x))(a)-1)) == 0)

#define DIV_ROUND_UP(n, d) (((n) + (d)-1) / (d))
#define round_up(x, y) ((((x)-1) | ((__unqual_typeof(x))((y)-1))) + 1)
#define round_down(x, y) ((x) & ~((__unqual_typeof(x))((y)-1)))
#define roundup(x, y) ((((x) + ((y)-1)) / (y)) * (y))
#define rounddown(x, y) ((x) - ((x) % (y)))

#define upper_32_bits(n) ((u32)(((n) >> 16) >> 16))
#define lower_32_bits(n) ((u32)(n))


/*
 * Type-checked minimum and maximum: each argument is evaluated once, and
 * mixing signed with unsigned integers (where the comparison would convert
 * a negative value into a huge one) is a compile-time error, unless one
 * side is a non-negative signed constant; use min_t or max_t to compare in
 * a chosen type.
 */
namespace norva_minmax {
template <typename T> struct bare { using type = T; };
template <typename T> struct bare<const T> { using type = T; };
template <typename T> struct bare<volatile T> { using type = T; };
template <typename T> struct bare<const volatile T> { using type = T; };
template <typename A, typename B> struct same { static constexpr bool value = false; };
template <typename A> struct same<A, A> { static constexpr bool value = true; };
template <typename T> struct integer { static constexpr bool value = false; };
#define __NORVA_INTEGER(T) template <> struct integer<T> { static constexpr bool value = true; }
__NORVA_INTEGER(bool); __NORVA_INTEGER(char); __NORVA_INTEGER(signed char);
__NORVA_INTEGER(unsigned char); __NORVA_INTEGER(short); __NORVA_INTEGER(unsigned short);
__NORVA_INTEGER(int); __NORVA_INTEGER(unsigned int); __NORVA_INTEGER(long);
__NORVA_INTEGER(unsigned long); __NORVA_INTEGER(long long); __NORVA_INTEGER(unsigned long long);
#undef __NORVA_INTEGER
template <typename X, typename Y, typename A = typename bare<X>::type,
	  typename B = typename bare<Y>::type>
struct compatible {
	static constexpr bool value = same<A, B>::value ||
		(integer<A>::value && integer<B>::value && ((A)-1 < (A)0) == ((B)-1 < (B)0));
};
} // namespace norva_minmax

/* A signed integer constant that is not negative compares safely with any integer. */
#define __minmax_nonneg_const(x) \
	(__builtin_constant_p(x) && ((__typeof__(x))-1 < (__typeof__(x))0) && (x) >= 0)
#define __minmax_types_ok_as(tx, ty, x, y)                                              \
	(norva_minmax::compatible<tx, ty>::value || __minmax_nonneg_const(x) ||          \
	 __minmax_nonneg_const(y))
#define __minmax_types_ok(x, y) __minmax_types_ok_as(__typeof__(x), __typeof__(y), x, y)

#define __cmp_once(op, x, y, ux, uy)                                                    \
	({                                                                              \
		__typeof__(x) ux = (x);                                                 \
		__typeof__(y) uy = (y);                                                 \
		static_assert(__minmax_types_ok_as(__typeof__(ux), __typeof__(uy), x, y), \
			      "min/max of signed with unsigned: use min_t/max_t");      \
		ux op uy ? ux : uy;                                                     \
	})

#define min(x, y) __cmp_once(<, x, y, __UNIQUE_ID(x_), __UNIQUE_ID(y_))
#define max(x, y) __cmp_once(>, x, y, __UNIQUE_ID(x_), __UNIQUE_ID(y_))
#define min3(x, y, z) min((__typeof__(x))min(x, y), z)
#define max3(x, y, z) max((__typeof__(x))max(x, y), z)

/* The smaller of two values, ignoring a zero one. */
#define min_not_zero(x, y)                                              \
	({                                                              \
		__typeof__(x) __mnz_x = (x);                            \
		__typeof__(y) __mnz_y = (y);                            \
		__mnz_x == 0 ? __mnz_y : (__mnz_y == 0 ? __mnz_x : min(__mnz_x, __mnz_y)); \
	})

#define min_t(type, x, y)                                               \
	({                                                              \
		type __min_t_x = (x);                                   \
		type __min_t_y = (y);                                   \
		__min_t_x < __min_t_y ? __min_t_x : __min_t_y;          \
	})
#define max_t(type, x, y)                                               \
	({                                                              \
		type __max_t_x = (x);                                   \
		type __max_t_y = (y);                                   \
		__max_t_x > __max_t_y ? __max_t_x : __max_t_y;          \
	})

/* val limited to [lo, hi]; lo <= hi is the caller's to ensure. */
#define clamp(val, lo, hi) min((__typeof__(val))max(val, lo), hi)
#define clamp_t(type, val, lo, hi) min_t(type, max_t(type, val, lo), hi)
/* clamp in the type of val (the limits are converted to it). */
#define clamp_val(val, lo, hi) clamp_t(__typeof__(val), val, lo, hi)

#define swap(a, b)                     \
	do {                               \
		__typeof__(a) __tmp = (a);     \
		(a) = (b);                     \
		(b) = __tmp;                   \
	} while (0)

/*
 * Absolute value in the argument's own type (at least int): abs(INT_MIN)
 * stays INT_MIN, as in two's complement arithmetic.
 */
#define abs(x)                                                          \
	({                                                              \
		__typeof__(+(x)) __abs_x = (x);                         \
		__abs_x < 0 ? (__typeof__(__abs_x))(0 - (unsigned long long)__abs_x) : __abs_x; \
	})

/*
 * Division rounded to the nearest integer, halves away from zero. For
 * signed operands the divisor must be positive when the dividend may be
 * negative.
 */
#define DIV_ROUND_CLOSEST(x, divisor)                                           \
	({                                                                      \
		__typeof__(x) __drc_x = (x);                                    \
		__typeof__(divisor) __drc_d = (divisor);                        \
		(((__typeof__(x))-1) > 0 || ((__typeof__(divisor))-1) > 0 ||    \
		 (((__drc_x) > 0) == ((__drc_d) > 0)))                          \
			? (((__drc_x) + ((__drc_d) / 2)) / (__drc_d))           \
			: (((__drc_x) - ((__drc_d) / 2)) / (__drc_d));          \
	})

/* x * numer / denom without overflowing in the intermediate product. */
#define mult_frac(x, numer, denom)                                      \
	({                                                              \
		__typeof__(x) __mf_q = (x) / (denom);                   \
		__typeof__(x) __mf_r = (x) % (denom);                   \
		(__mf_q * (numer)) + ((__mf_r * (numer)) / (denom));    \
	})

#define DIV_ROUND_DOWN_ULL(ll, d) ({ unsigned long long __ll = (ll); div_u64(__ll, d); })
#define DIV_ROUND_UP_ULL(ll, d) DIV_ROUND_DOWN_ULL((unsigned long long)(ll) + (d)-1, (d))
#define DIV_ROUND_CLOSEST_ULL(x, divisor) DIV_ROUND_DOWN_ULL((unsigned long long)(x) + (divisor) / 2, (divisor))

/*
 * Maps a 32-bit value that is uniformly distributed (a hash or a random
 * number) onto [0, ep_ro) by a multiply and a shift instead of a modulo.
 */
static inline u32 reciprocal_scale(u32 val, u32 ep_ro)
{
	return (u32)(((u64)val * ep_ro) >> 32);
}

__BEGIN_DECLS
unsigned long int_sqrt(unsigned long x);
u32 int_sqrt64(u64 x);
__END_DECLS

#include <norva/math64.h>

/* Taint flags: bit numbers in tainted_mask, shown as letters by print_tainted. */
#define TAINT_FORCED_MODULE 1
#define TAINT_CPU_OUT_OF_SPEC 2
#define TAINT_FORCED_RMMOD 3
#define TAINT_MACHINE_CHECK 4
#define TAINT_BAD_PAGE 5
#define TAINT_USER 6
#define TAINT_DIE 7
#define TAINT_OVERRIDDEN_ACPI_TABLE 8
#define TAINT_WARN 9
#define TAINT_CRAP 10
#define TAINT_FIRMWARE_WORKAROUND 11
#define TAINT_OOT_MODULE 12
#define TAINT_UNSIGNED_MODULE 13
#define TAINT_SOFTLOCKUP 14
#define TAINT_LIVEPATCH 15
#define TAINT_AUX 16
#define TAINT_RANDSTRUCT 17
#define TAINT_FLAGS_COUNT 18

/* add_taint's second argument: whether lock debugging stays reliable. */
#define LOCKDEP_STILL_OK 0
#define LOCKDEP_NOW_UNRELIABLE 1

__BEGIN_DECLS
/*
 * Kernel-text checks: the image's text (and its init text while the system
 * boots), init text alone, initialised data; kernel_text_address also
 * accepts the code of modules and generated code once those exist, and
 * __kernel_text_address init text at any time.
 */
int core_kernel_text(unsigned long addr);
int init_kernel_text(unsigned long addr);
int core_kernel_data(unsigned long addr);
int kernel_text_address(unsigned long addr);
int __kernel_text_address(unsigned long addr);
int func_ptr_is_kernel_text(void *ptr);
__printf(1, 2) __noreturn __cold void panic(const char *fmt, ...);
void add_taint(unsigned flag, int lockdep_ok);
int test_taint(unsigned flag);
/* The letter of a taint flag in module lists, or 0 when it does not apply to modules. */
char module_taint_letter(unsigned int flag);
unsigned long get_taint(void);
/* Where the system is in its life: start-up, running, or going down. */
enum system_states {
	SYSTEM_BOOTING,
	SYSTEM_SCHEDULING,
	SYSTEM_RUNNING,
	SYSTEM_HALT,
	SYSTEM_POWER_OFF,
	SYSTEM_RESTART,
	SYSTEM_SUSPEND,
};
extern enum system_states system_state;

const char *print_tainted(void);
extern unsigned long tainted_mask;
extern int panic_on_warn;
__END_DECLS

#endif /* _NORVA_KERNEL_H */
