// Fuzzes the strict and lenient number parsers against a plain reference
// parser written here: every input is tried in the bases 0, 8, 10 and 16 (and
// one chosen by the first byte), and the results, error numbers, end
// positions and the untouched result on failure must agree.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern "C" {
int kstrtoull(const char *s, unsigned int base, unsigned long long *res);
int kstrtoll(const char *s, unsigned int base, long long *res);
int kstrtoint(const char *s, unsigned int base, int *res);
int kstrtou8(const char *s, unsigned int base, uint8_t *res);
int kstrtobool(const char *s, bool *res);
int kstrtoull_from_user(const char *s, size_t count, unsigned int base, unsigned long long *res);
unsigned long long simple_strtoull(const char *cp, char **endp, unsigned int base);
long simple_strtol(const char *cp, char **endp, unsigned int base);
unsigned long long simple_strntoull(const char *cp, char **endp, unsigned int base,
				    size_t max_chars);
}

#define CHECK(cond)                                                                     \
	do {                                                                            \
		if (!(cond))                                                            \
			__builtin_trap();                                               \
	} while (0)

namespace {

int digit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return 99;
}

// The leading number of s: its value, whether it overflowed, and how many
// characters the prefix and the digits took.
struct scan {
	unsigned long long value = 0;
	bool overflow = false;
	size_t prefix = 0, digits = 0;
};

scan reference_scan(const char *s, unsigned base)
{
	scan r;
	if (base == 0) {
		if (s[0] == '0' && (s[1] | 0x20) == 'x' && digit(s[2]) < 16)
			base = 16;
		else
			base = s[0] == '0' ? 8 : 10;
	}
	if (base == 16 && s[0] == '0' && (s[1] | 0x20) == 'x')
		r.prefix = 2;
	for (const char *p = s + r.prefix; digit(*p) < (int)base; p++, r.digits++) {
		unsigned long long t;
		if (__builtin_mul_overflow(r.value, (unsigned long long)base, &t) ||
		    __builtin_add_overflow(t, (unsigned long long)digit(*p), &t))
			r.overflow = true;
		r.value = r.value * base + digit(*p);
	}
	return r;
}

// The strict rules: digits, one optional newline, the end.
int reference_strict(const char *s, unsigned base, unsigned long long *v)
{
	scan r = reference_scan(s, base);
	if (r.overflow)
		return -ERANGE;
	if (!r.digits)
		return -EINVAL;
	const char *rest = s + r.prefix + r.digits;
	if (*rest == '\n')
		rest++;
	if (*rest)
		return -EINVAL;
	*v = r.value;
	return 0;
}

void check_base(const char *s, size_t len, unsigned base)
{
	const unsigned long long poison = 0x5a5a5a5a5a5a5a5aULL;

	// Unsigned: one optional '+'.
	unsigned long long want = poison, got = poison;
	int want_rc = reference_strict(s[0] == '+' ? s + 1 : s, base, &want);
	CHECK(kstrtoull(s, base, &got) == want_rc);
	CHECK(got == want);

	// Signed: '-' then an unsigned magnitude up to 2^63, or a '+'.
	long long sgot = 0x5a5a;
	int src = kstrtoll(s, base, &sgot);
	if (s[0] == '-') {
		unsigned long long mag = poison;
		int rc = reference_strict(s + 1, base, &mag);
		if (rc == 0 && mag > (1ULL << 63))
			rc = -ERANGE;
		CHECK(src == rc);
		CHECK(rc ? sgot == 0x5a5a : sgot == (long long)(0 - mag));
	} else {
		int rc = want_rc;
		if (rc == 0 && want > (unsigned long long)INT64_MAX)
			rc = -ERANGE;
		CHECK(src == rc);
		CHECK(rc ? sgot == 0x5a5a : sgot == (long long)want);
	}

	// The narrow forms agree with the wide ones and their ranges.
	int igot = 0x5a5a;
	int irc = kstrtoint(s, base, &igot);
	if (src == 0 && (sgot < INT32_MIN || sgot > INT32_MAX))
		CHECK(irc == -ERANGE);
	else
		CHECK(irc == src);
	CHECK(irc ? igot == 0x5a5a : igot == sgot);
	uint8_t bgot = 0x5a;
	int brc = kstrtou8(s, base, &bgot);
	CHECK(brc == (want_rc == 0 && want > 255 ? -ERANGE : want_rc));
	CHECK(brc ? bgot == 0x5a : bgot == want);

	// A user buffer of the same text parses the same while it fits.
	if (len <= 66) {
		unsigned long long ugot = poison;
		CHECK(kstrtoull_from_user(s, len, base, &ugot) == want_rc);
		CHECK(ugot == want);
	}

	// Lenient: the end is where the reference scan stopped.
	scan r = reference_scan(s, base);
	char *end = nullptr;
	CHECK(simple_strtoull(s, &end, base) == r.value);
	CHECK(end == s + r.prefix + r.digits);
	CHECK(end >= s && end <= s + len);
	long l = simple_strtol(s, &end, base);
	if (s[0] == '-') {
		scan m = reference_scan(s + 1, base);
		size_t used = m.prefix + m.digits;
		CHECK(end == (used ? s + 1 + used : s));
		CHECK(l == (long)(0 - (unsigned long)m.value));
	} else {
		CHECK(l == (long)r.value);
	}
	for (size_t width = 0; width <= len + 1; width++) {
		unsigned long long v = simple_strntoull(s, &end, base, width);
		CHECK(end >= s && end <= s + (width < len ? width : len));
		if (width > r.prefix + r.digits)
			CHECK(v == r.value && end == s + r.prefix + r.digits);
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size > 128)
		return 0;
	char *s = (char *)malloc(size + 1);
	memcpy(s, data, size);
	s[size] = '\0';
	size_t len = strlen(s);

	for (unsigned base : {0u, 8u, 10u, 16u, size ? 2u + data[0] % 15 : 2u})
		check_base(s, len, base);

	bool b = true;
	int rc = kstrtobool(s, &b);
	char c0 = s[0], c1 = c0 ? s[1] : 0;
	bool yes = c0 == '1' || (c0 | 0x20) == 'y' || ((c0 | 0x20) == 'o' && (c1 | 0x20) == 'n');
	bool no = c0 == '0' || (c0 | 0x20) == 'n' || ((c0 | 0x20) == 'o' && (c1 | 0x20) == 'f');
	CHECK(rc == (yes || no ? 0 : -EINVAL));
	CHECK(rc ? b : b == yes);

	free(s);
	return 0;
}
