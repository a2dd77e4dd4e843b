// The kernfs node tree, active references and open files: names ordered
// by hash, lookups, the creation refusals, removal of subtrees, renames,
// relative paths, and files opened through the file operations that see
// their node removed under them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unordered_map>

#include "host.h"
#include "kernfs_host.h"

namespace {

constexpr int kENOENT = 2, kENODEV = 19, kEEXIST = 17, kEINVAL = 22, kE2BIG = 7, kEACCES = 13;
constexpr unsigned kDeactivatedCreation = 0x1, kExtraOpenCheck = 0x2;
constexpr unsigned kPollChanged = 0x14F, kPollQuiet = 0x145;

class KernfsTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		kfx_boot();
		kfx_trace_clear();
		host_warnings_clear();
		live_before = host_kmalloc_live();
		root = kfx_root(0);
		top = kfx_root_node(root);
	}
	void TearDown() override
	{
		kfx_destroy(root);
		kfx_pump();
		host_rcu_grace_period();
		// The whole hierarchy is gone: nothing leaked, nothing freed twice (ASan).
		EXPECT_EQ(host_kmalloc_live(), live_before);
	}
	kernfs_node *dir(kernfs_node *parent, const char *name)
	{
		int err;
		kernfs_node *kn = kfx_dir(parent, name, &err);
		EXPECT_EQ(err, 0) << name;
		return kn;
	}
	kernfs_node *file(kernfs_node *parent, const char *name, int raw = 0)
	{
		int err;
		kernfs_node *kn = kfx_file(parent, name, raw, &err);
		EXPECT_EQ(err, 0) << name;
		return kn;
	}
	std::string path(kernfs_node *to, kernfs_node *from = nullptr)
	{
		char buf[256];
		int n = kfx_path(to, from, buf, sizeof(buf));
		return n < 0 ? "error " + std::to_string(n) : std::string(buf);
	}
	long live_before = 0;
	kernfs_root *root = nullptr;
	kernfs_node *top = nullptr;
};

// Two names of one hash: both exist, both are found, ordered by name.
TEST_F(KernfsTest, EqualHashesAreOrderedByName)
{
	// Short names collide: the first pair of two-letter names with one hash.
	std::unordered_map<unsigned, std::string> seen;
	std::string a, b;
	for (char x = 'a'; x <= 'z' && a.empty(); x++)
		for (char y = 'a'; y <= 'z' && a.empty(); y++) {
			std::string n{x, y};
			auto [it, fresh] = seen.emplace(kfx_hash(n.c_str()), n);
			if (!fresh) {
				a = it->second;
				b = n;
			}
		}
	ASSERT_FALSE(a.empty()) << "no colliding pair";
	kernfs_node *kb = file(top, b.c_str());
	kernfs_node *ka = file(top, a.c_str());
	kernfs_node *other = file(top, "other");
	EXPECT_EQ(kfx_node_hash(ka), kfx_node_hash(kb));
	std::string kids = kfx_children(top);
	std::string pair = a < b ? a + " " + b : b + " " + a;
	EXPECT_NE(kids.find(pair), std::string::npos) << kids;
	kernfs_node *fa = kfx_find(top, a.c_str()), *fb = kfx_find(top, b.c_str());
	EXPECT_EQ(fa, ka);
	EXPECT_EQ(fb, kb);
	kfx_put(fa);
	kfx_put(fb);
	// Removing one leaves the other found.
	EXPECT_EQ(kfx_remove_by_name(top, a.c_str()), 0);
	fb = kfx_find(top, b.c_str());
	EXPECT_EQ(fb, kb);
	kfx_put(fb);
	EXPECT_EQ(kfx_find(top, a.c_str()), nullptr);
	(void)other;
}

TEST_F(KernfsTest, HashesAvoidTheListingPositions)
{
	static const char *const names[] = {"", "a", "uevent", "dev", "power", "subsystem", "x"};
	for (const char *n : names) {
		unsigned h = kfx_hash(n);
		EXPECT_GE(h, 2u) << n;
		EXPECT_LE(h, 0x7FFFFFFEu) << n;
	}
	// Children are kept in hash order.
	kernfs_node *d = dir(top, "d");
	for (size_t i = 1; i < sizeof(names) / sizeof(names[0]); i++)
		file(d, names[i]);
	unsigned last = 0;
	std::string kids = kfx_children(d);
	for (size_t pos = 0; pos < kids.size();) {
		size_t end = kids.find(' ', pos);
		std::string n = kids.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
		EXPECT_GT(kfx_hash(n.c_str()), last) << n;
		last = kfx_hash(n.c_str());
		pos = end == std::string::npos ? kids.size() : end + 1;
	}
}

TEST_F(KernfsTest, CreationRefusals)
{
	int err;
	kernfs_node *d = dir(top, "d");
	kernfs_node *f = file(d, "f");
	EXPECT_EQ(kfx_dir(d, "f", &err), nullptr);
	EXPECT_EQ(err, -kEEXIST);
	EXPECT_EQ(kfx_file(f, "child", 0, &err), nullptr);
	EXPECT_EQ(err, -kEINVAL);
	EXPECT_EQ(kfx_subdirs(top), 1u);

	// A directory being removed takes no children.
	kfx_get(d);
	kfx_remove(d);
	EXPECT_EQ(kfx_file(d, "late", 0, &err), nullptr);
	EXPECT_EQ(err, -kENOENT);
	EXPECT_EQ(kfx_subdirs(top), 0u);
	kfx_put(d);
	EXPECT_EQ(kfx_remove_by_name(top, "d"), -kENOENT);
}

TEST_F(KernfsTest, RemovalTakesTheSubtreeChildrenFirst)
{
	kernfs_node *a = dir(top, "a");
	kernfs_node *b = dir(a, "b");
	kernfs_node *f = file(b, "f");
	kernfs_node *g = file(a, "g");
	for (kernfs_node *kn : {a, b, f, g})
		kfx_get(kn);
	kfx_remove(a);
	for (kernfs_node *kn : {a, b, f, g}) {
		EXPECT_FALSE(kfx_linked(kn));
		EXPECT_FALSE(kfx_get_active(kn));
		// Only our reference is left on the leaves; the parents keep their children's.
	}
	EXPECT_EQ(kfx_count(f), 1);
	EXPECT_EQ(kfx_count(b), 2); // ours and f's
	EXPECT_EQ(kfx_find(top, "a"), nullptr);
	// A second removal of a removed node does nothing.
	kfx_remove(b);
	for (kernfs_node *kn : {f, g, b, a})
		kfx_put(kn);
	EXPECT_EQ(host_warnings(), 0);
}

TEST_F(KernfsTest, ActiveReferences)
{
	kernfs_node *f = file(top, "f");
	EXPECT_TRUE(kfx_get_active(f));
	EXPECT_TRUE(kfx_get_active(f));
	kfx_put_active(f);
	kfx_put_active(f);
	kfx_get(f);
	kfx_remove(f);
	EXPECT_FALSE(kfx_get_active(f));
	kfx_put(f);

	// Under a root that creates deactivated, nodes take no active reference until activated.
	kernfs_root *quiet = kfx_root(kDeactivatedCreation);
	kernfs_node *qtop = kfx_root_node(quiet);
	int err;
	kernfs_node *q = kfx_file(qtop, "q", 0, &err);
	ASSERT_NE(q, nullptr);
	EXPECT_FALSE(kfx_get_active(q));
	kfx_activate(qtop);
	EXPECT_TRUE(kfx_get_active(q));
	kfx_put_active(q);
	kfx_destroy(quiet);
}

TEST_F(KernfsTest, SelfRemovalRemovesOnce)
{
	kernfs_node *f = file(top, "f");
	kfx_get(f);
	// As from inside the file's own write callback.
	ASSERT_TRUE(kfx_get_active(f));
	EXPECT_TRUE(kfx_remove_self(f));
	kfx_put_active(f);
	EXPECT_FALSE(kfx_linked(f));
	EXPECT_FALSE(kfx_get_active(f));
	kfx_put(f);
	EXPECT_EQ(host_warnings(), 0);
}

TEST_F(KernfsTest, RenameAndPaths)
{
	kernfs_node *a = dir(top, "a");
	kernfs_node *b = dir(a, "b");
	kernfs_node *c = dir(a, "c");
	kernfs_node *d = dir(c, "d");
	kernfs_node *e = dir(b, "e");
	EXPECT_EQ(path(d), "/a/c/d");
	EXPECT_EQ(path(top), "/");
	EXPECT_EQ(path(d, d), "/");
	// Two levels below the common ancestor to a sibling branch.
	EXPECT_EQ(path(d, e), "/../../c/d");
	// The result is the length the whole path needs, whatever the buffer.
	char small[4];
	EXPECT_EQ(kfx_path(d, e, small, sizeof(small)), 10);
	EXPECT_STREQ(small, "/..");

	EXPECT_EQ(kfx_rename(d, c, "d"), 0);
	EXPECT_EQ(kfx_rename(d, b, "e"), -kEEXIST);
	EXPECT_EQ(kfx_rename(top, a, "x"), -kEINVAL);
	EXPECT_EQ(kfx_rename(d, b, "moved"), 0);
	EXPECT_EQ(path(d), "/a/b/moved");
	EXPECT_EQ(kfx_find(c, "d"), nullptr);
	kernfs_node *m = kfx_walk(top, "a//b/moved/");
	EXPECT_EQ(m, d);
	kfx_put(m);
	EXPECT_EQ(kfx_subdirs(c), 0u);
	EXPECT_EQ(kfx_subdirs(b), 2u);
}

TEST_F(KernfsTest, ReadsAndWritesThroughAnOpenFile)
{
	kernfs_node *f = file(top, "text");
	int err;
	kfx_of *o = kfx_open(f, true, &err);
	ASSERT_NE(o, nullptr);
	char buf[64] = {};
	EXPECT_EQ(kfx_read_at(o, buf, sizeof(buf), 0), 13);
	EXPECT_STREQ(buf, "text of text\n");

	// A write of more than a page delivers one page, terminated.
	static char big[5000];
	memset(big, 'x', sizeof(big));
	EXPECT_EQ(kfx_write_buf(o, big, sizeof(big)), 4096);
	EXPECT_EQ(kfx_write_buf(o, big, 4096), 4096);
	EXPECT_STREQ(kfx_trace(), "show text;write text 4096 nul=1;write text 4096 nul=1;");
	kfx_close(o);
	EXPECT_STREQ(kfx_trace(), "show text;write text 4096 nul=1;write text 4096 nul=1;release text;");

	// A raw file: reads at the position, writes limited to the atomic length.
	kernfs_node *r = file(top, "raw", 1);
	o = kfx_open(r, true, &err);
	ASSERT_NE(o, nullptr);
	memset(buf, 0, sizeof(buf));
	EXPECT_EQ(kfx_read_at(o, buf, sizeof(buf), 1), 2);
	EXPECT_STREQ(buf, "aw");
	EXPECT_EQ(kfx_write_buf(o, big, 65), -kE2BIG);
	EXPECT_EQ(kfx_write_buf(o, big, 64), 64);
	kfx_close(o);
}

// Under the extra check a file opens only in the directions its callbacks serve.
TEST_F(KernfsTest, OpenChecksTheCallbacksUnderTheExtraCheck)
{
	kernfs_root *strict = kfx_root(kExtraOpenCheck);
	int err;
	kernfs_node *wo = kfx_file(kfx_root_node(strict), "wo", 2, &err);
	ASSERT_NE(wo, nullptr);
	EXPECT_EQ(kfx_open(wo, false, &err), nullptr);
	EXPECT_EQ(err, -kEACCES);
	kfx_destroy(strict);

	kernfs_node *lax = file(top, "wo", 2);
	kfx_of *o = kfx_open(lax, false, &err);
	ASSERT_NE(o, nullptr);
	char buf[4];
	EXPECT_EQ(kfx_read_at(o, buf, sizeof(buf), 0), -kEINVAL);
	kfx_close(o);
}

// A file open while its node is removed: release runs once, at removal;
// every later operation gets -ENODEV; the close frees what is left once.
TEST_F(KernfsTest, RemovalWhileOpen)
{
	kernfs_node *d = dir(top, "d");
	kernfs_node *f = file(d, "f");
	int err;
	kfx_of *o1 = kfx_open(f, true, &err);
	kfx_of *o2 = kfx_open(f, false, &err);
	ASSERT_NE(o1, nullptr);
	ASSERT_NE(o2, nullptr);
	char buf[64];
	EXPECT_EQ(kfx_read_at(o1, buf, sizeof(buf), 0), 10);

	kfx_remove(d);
	EXPECT_STREQ(kfx_trace(), "show f;release f;release f;");
	EXPECT_EQ(kfx_read_at(o1, buf, sizeof(buf), 0), -kENODEV);
	EXPECT_EQ(kfx_read_at(o2, buf, sizeof(buf), 0), -kENODEV);
	EXPECT_EQ(kfx_write_buf(o1, "x", 1), -kENODEV);
	EXPECT_EQ(kfx_poll(o1), kPollChanged);

	// A new open of the removed node fails; closing does not release again.
	kfx_of *o3 = kfx_open(f, false, &err);
	EXPECT_EQ(o3, nullptr);
	EXPECT_EQ(err, -kENODEV);
	kfx_trace_clear();
	kfx_close(o1);
	kfx_close(o2);
	EXPECT_STREQ(kfx_trace(), "");
	EXPECT_EQ(host_warnings(), 0);
}

TEST_F(KernfsTest, PollReportsChangesUntilRead)
{
	kernfs_node *f = file(top, "f");
	int err;
	kfx_of *o = kfx_open(f, false, &err);
	ASSERT_NE(o, nullptr);
	EXPECT_EQ(kfx_poll(o), kPollChanged);
	char buf[64];
	kfx_read_at(o, buf, sizeof(buf), 0);
	EXPECT_EQ(kfx_poll(o), kPollQuiet);
	// Notifications coalesce into one change.
	kfx_notify(f);
	kfx_notify(f);
	EXPECT_EQ(kfx_pump(), 1);
	EXPECT_EQ(kfx_poll(o), kPollChanged);
	kfx_read_at(o, buf, sizeof(buf), 0);
	EXPECT_EQ(kfx_poll(o), kPollQuiet);
	kfx_close(o);
}

} // namespace
