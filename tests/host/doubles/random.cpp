// The random-number generator for host tests: a seeded xorshift stream;
// there is no processor random source.
#include <cstdint>
#include <cstring>

static uint64_t host_random_state = 0x853c49e6748fea9bULL;

extern "C" void get_random_bytes(void *buf, int nbytes)
{
	unsigned char *p = static_cast<unsigned char *>(buf);
	while (nbytes-- > 0) {
		host_random_state ^= host_random_state << 13;
		host_random_state ^= host_random_state >> 7;
		host_random_state ^= host_random_state << 17;
		*p++ = static_cast<unsigned char>(host_random_state >> 24);
	}
}

extern "C" int get_random_bytes_arch(void *buf, int nbytes)
{
	return 0;
}
