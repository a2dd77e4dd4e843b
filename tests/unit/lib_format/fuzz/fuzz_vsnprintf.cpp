// Fuzzes vsnprintf with arbitrary formats over a fixed argument block.
// Input: one byte of buffer size, then the format. Every argument is the
// same universal object, valid as any type a conversion may take it as:
// an integer, a string (bytes then NULs), a buffer of the largest length a
// width can ask for, a resource, an address, a root device-tree node, or a
// nested format whose text is plain and whose argument list points back at
// this block.
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int norva_snprintf(char *buf, size_t size, const char *fmt, ...);

namespace {

constexpr size_t kObjectSize = 8u << 20 | 4096; // the widest %*pE or %*pb reach
constexpr int kMaxConversions = 12;             // each takes at most 4 argument slots

unsigned char *universal_object()
{
	static unsigned char *obj = [] {
		auto *p = static_cast<unsigned char *>(aligned_alloc(64, kObjectSize));
		memset(p, 0, kObjectSize);
		static const char nested_fmt[] = "nested";
		static char *nested_args = reinterpret_cast<char *>(p);
		const char *f = nested_fmt;
		char **va = &nested_args;
		static const char node_name[] = "node@0";
		const char *n = node_name;
		memcpy(p, &f, sizeof(f));        // va_format.fmt, device_node.name
		memcpy(p + 4, &va, sizeof(va));  // va_format.va
		memcpy(p + 12, &n, sizeof(n));   // device_node.full_name; no parent
		for (int i = 40; i < 80; i++)    // printable bytes after the NULs
			p[i] = 'A' + i % 26;
		return p;
	}();
	return obj;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1 || size > 512)
		return 0;
	size_t bufsize = data[0];
	char fmt[520];
	memcpy(fmt, data + 1, size - 1);
	fmt[size - 1] = '\0';
	int conversions = 0;
	for (const char *p = fmt; *p; p++)
		conversions += *p == '%';
	if (conversions > kMaxConversions)
		return 0;

	void *a = universal_object();
	static char out[256 + 64];
	memset(out, 0x5a, sizeof(out));
#define A4 a, a, a, a
#define A16 A4, A4, A4, A4
	int ret = norva_snprintf(out, bufsize, fmt, A16, A16, A16);
	if (ret < 0)
		abort();
	// Terminated after the text, or in the last byte when it was cut.
	if (bufsize && out[(size_t)ret < bufsize ? ret : bufsize - 1] != '\0')
		abort();
	for (size_t i = bufsize; i < sizeof(out); i++)
		if (out[i] != 0x5a)
			abort(); // stored past the end
	return 0;
}
