// Kernel-side half of the arithmetic macro tests: the macros are compiled
// with the kernel's headers here and their results handed to the tests.
#include <norva/kernel.h>
#include <norva/log2.h>

// Signed with unsigned is refused; same signedness and qualifiers are fine.
static_assert(!norva_minmax::compatible<int, unsigned int>::value);
static_assert(!norva_minmax::compatible<long, unsigned long long>::value);
static_assert(norva_minmax::compatible<const unsigned int, unsigned long>::value);
static_assert(norva_minmax::compatible<int *, int *>::value);
static_assert(!norva_minmax::compatible<int *, long *>::value);

extern "C" int kmacro_min_once(int *calls)
{
	// Each argument is evaluated once.
	int v = min((++*calls, 7), (++*calls, 3));
	return v;
}

extern "C" long kmacro_minmax(int which, long a, long b, long c)
{
	switch (which) {
	case 0: return min(a, b);
	case 1: return max(a, b);
	case 2: return min3(a, b, c);
	case 3: return max3(a, b, c);
	case 4: return clamp(a, b, c);
	case 5: return min_not_zero(a, b);
	case 6: return min_t(unsigned char, a, b);
	case 7: return clamp_val((signed char)a, b, c);
	case 8: return abs(a);
	case 9: return DIV_ROUND_CLOSEST(a, b);
	case 10: return DIV_ROUND_CLOSEST((unsigned long)a, (unsigned long)b);
	case 11: return mult_frac(a, b, c);
	case 12: return reciprocal_scale((u32)a, (u32)b);
	case 13: return ilog2((u32)a);
	case 14: return (long)roundup_pow_of_two((unsigned long)a);
	case 15: return order_base_2((unsigned long)a);
	}
	return 0;
}

extern "C" int kmacro_abs_int_min(void)
{
	int x = INT_MIN;
	return abs(x);
}

extern "C" unsigned long long kmacro_div_round_up_ull(unsigned long long n, u32 d)
{
	return DIV_ROUND_UP_ULL(n, d);
}

// A non-negative signed constant may meet an unsigned value; a negative one
// or an unsigned constant against a signed value may not.
static unsigned int probe_u;
static int probe_i;
static_assert(__minmax_types_ok(probe_u, 16));
static_assert(__minmax_types_ok(16, probe_u));
static_assert(!__minmax_types_ok(probe_u, -1));
static_assert(!__minmax_types_ok(probe_i, 16u));
static_assert(!__minmax_types_ok(probe_i, probe_u));


extern "C" unsigned int kmacro_min_const(unsigned int len)
{
	return min(len, 16) + max(0, probe_i) * 0;
}
