// Fuzzes vsnprintf with arbitrary formats over a fixed argument block.
// Input: one byte of buffer size, then the format. Every argument is the
// same universal object U, valid as any type a conversion may take it as:
// an integer, a buffer of the largest length a width can ask for, a
// resource, an address, a string, a device-tree node, a
// block device, or a nested format (%pV).
//
//   U+0  -> R    string "", nested format "", node name "", disk (R's
//                first byte is 0: R is 256-aligned)
//   U+4  -> V    the nested format's va_list
//   U+12 -> name node full name
//   V: {U, 0, 0, "v"}: a va_list reading from U
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int norva_snprintf(char *buf, size_t size, const char *fmt, ...);

namespace {

constexpr size_t kObjectSize = 8u << 20 | 8192; // the widest %*pE or %*pb reach
constexpr int kMaxConversions = 12;             // each takes at most 4 argument slots

void put_ptr(unsigned char *at, const void *p)
{
	memcpy(at, &p, sizeof(p));
}

unsigned char *universal_object()
{
	static unsigned char *obj = [] {
		auto *u = static_cast<unsigned char *>(aligned_alloc(4096, kObjectSize));
		memset(u, 0, kObjectSize);
		unsigned char *r = u + 4096;
		static const void *v[4];
		v[0] = u;
		v[3] = "v";
		put_ptr(u, r);
		put_ptr(u + 4, v);
		put_ptr(u + 12, "node@0");
		put_ptr(r, r);
		put_ptr(r + 12, "root");
		return u;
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
	// U cannot also be a dentry and a file in the current layouts (their
	// parent, name and path fields fall on the slots the other types use),
	// so the dentry and file conversions are left to the pointer tests.
	if (strstr(fmt, "pd") || strstr(fmt, "pD"))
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
