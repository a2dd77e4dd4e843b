// Fuzzes sscanf: the input holds the text, a NUL, then the format. Every
// argument points into one large buffer, bigger than any store the input
// can cause (strings and sets are bounded by the text's length).
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int norva_sscanf(const char *buf, const char *fmt, ...);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size > 4096)
		return 0;
	static char input[4097 * 2];
	memcpy(input, data, size);
	input[size] = '\0';
	input[size + 1] = '\0'; // an empty format when the input has no NUL
	const char *text = input;
	const char *fmt = static_cast<const char *>(memchr(input, 0, size + 1)) + 1;
	int conversions = 0;
	for (const char *p = fmt; *p; p++)
		conversions += *p == '%';
	if (conversions > 32)
		return 0;

	alignas(8) static char sink[4096 + 64];
	void *a = sink;
#define A4 a, a, a, a
#define A16 A4, A4, A4, A4
	int n = norva_sscanf(text, fmt, A16, A16);
	if (n < 0 || n > conversions)
		abort();
	return 0;
}
