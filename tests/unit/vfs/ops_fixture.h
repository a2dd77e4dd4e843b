// The fixture of the directory, attribute and descriptor-call tests: a
// fresh namespace over opsfs with a small tree, and names in user memory.
#ifndef VFS_OPS_FIXTURE_H
#define VFS_OPS_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "ops_calls.h"
#include "ops_host.h"


// A name as user memory holds it: the copy-in reads whole words, so each
// name sits in a buffer with room behind it.
inline const char *U(const char *s)
{
	static char ring[8][512];
	static int next;
	char *b = ring[next++ % 8];

	memset(b, 0, sizeof(ring[0]));
	strncpy(b, s, sizeof(ring[0]) - 8);
	return b;
}

class Ops : public ::testing::Test {
protected:
	void SetUp() override { Fresh(0); }
	void TearDown() override { ox_flush_fput(); }

	// /d (with /d/f and /d/sub), /e (empty), /f, /l -> f.
	void Fresh(unsigned int max_links)
	{
		ox_reset(max_links);
		ASSERT_EQ(sys_mkdir(U("/d"), 0755), 0);
		ASSERT_EQ(sys_mknod(U("/d/f"), S_IFREG_ | 0644, 0), 0);
		ASSERT_EQ(sys_mkdir(U("/d/sub"), 0755), 0);
		ASSERT_EQ(sys_mkdir(U("/e"), 0755), 0);
		ASSERT_EQ(sys_mknod(U("/f"), S_IFREG_ | 0644, 0), 0);
		ASSERT_EQ(sys_symlink(U("f"), U("/l")), 0);
	}
};

struct Case {
	const char *what;
	std::function<long()> op;
	long expect;
};


// Little-endian fields of a user record.
template <typename T> T field(const void *rec, size_t off)
{
	T v;

	memcpy(&v, (const char *)rec + off, sizeof(v));
	return v;
}

#endif
