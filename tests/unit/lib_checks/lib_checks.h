// Declarations of the kernel library functions under test, written out here
// because the tests cannot include the kernel's own headers.
#ifndef NORVA_LIB_CHECKS_H
#define NORVA_LIB_CHECKS_H

#include <cstddef>
#include <cstdint>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef int32_t s32;
typedef uint64_t u64;
typedef int64_t s64;

extern "C" {
u32 __div64_32(u64 *dividend, u32 divisor);
s64 div_s64_rem(s64 dividend, s32 divisor, s32 *remainder);
u64 div64_u64_rem(u64 dividend, u64 divisor, u64 *remainder);
u64 div64_u64(u64 dividend, u64 divisor);
s64 div64_s64(s64 dividend, s64 divisor);
u32 iter_div_u64_rem(u64 dividend, u32 divisor, u64 *remainder);
unsigned long gcd(unsigned long a, unsigned long b);
unsigned long lcm(unsigned long a, unsigned long b);
unsigned long lcm_not_zero(unsigned long a, unsigned long b);
void rational_best_approximation(unsigned long, unsigned long, unsigned long, unsigned long,
				 unsigned long *, unsigned long *);
unsigned long int_sqrt(unsigned long x);
u32 int_sqrt64(u64 x);

struct reciprocal_value {
	u32 m;
	u8 sh1, sh2;
};
struct reciprocal_value_adv {
	u32 m;
	u8 sh, exp;
	bool is_wide_m;
};
struct reciprocal_value reciprocal_value(u32 d);
struct reciprocal_value_adv reciprocal_value_adv(u32 d, u8 prec);

unsigned int _bcd2bin(unsigned char val);
unsigned char _bin2bcd(unsigned int val);

typedef int (*cmp_func_t)(const void *a, const void *b);
typedef void (*swap_func_t)(void *a, void *b, int size);
void sort(void *base, size_t num, size_t size, cmp_func_t cmp, swap_func_t swap);
void *norva_bsearch(const void *key, const void *base, size_t num, size_t size,
		    int (*cmp)(const void *key, const void *elt));

struct minmax_sample {
	u32 t, v;
};
struct minmax {
	struct minmax_sample s[3];
};
u32 minmax_running_max(struct minmax *m, u32 win, u32 t, u32 meas);
u32 minmax_running_min(struct minmax *m, u32 win, u32 t, u32 meas);
}

static inline u32 reciprocal_divide(u32 a, struct reciprocal_value R)
{
	u32 t = (u32)(((u64)a * R.m) >> 32);
	return (t + ((a - t) >> R.sh1)) >> R.sh2;
}

#endif
