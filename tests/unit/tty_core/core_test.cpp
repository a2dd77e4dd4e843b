// The terminal core's tables: driver allocation, line and node names,
// lookup by number and by name, character-device regions, and the
// line-discipline switch with its fall-back.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "host.h"

struct tty_driver;
struct tty_struct;
// The kernel's device number (the host's kdev is wider).
typedef uint32_t kdev;


extern "C" {
struct tty_driver *__tty_alloc_driver(unsigned int lines, void *owner, unsigned long flags);
void tty_driver_kref_put(struct tty_driver *driver);
int tty_register_driver(struct tty_driver *driver);
int tty_unregister_driver(struct tty_driver *driver);
long tty_line_name(struct tty_driver *driver, int index, char *p);
int tty_dev_name_to_number(const char *name, kdev *number);
int register_chrdev_region(kdev from, unsigned count, const char *name);
int alloc_chrdev_region(kdev *dev, unsigned baseminor, unsigned count, const char *name);
void unregister_chrdev_region(kdev from, unsigned count);
void chrdev_init(void);
int tty_set_ldisc(struct tty_struct *tty, int disc);

const char *cfx_node_name(kdev devt);
int cfx_nodes(void);
void cfx_fail_device_add(int after);
const char *cfx_requested_module(void);
int cfx_set_ldisc_count(void);
struct tty_struct *cfx_tty_new(void);
void cfx_tty_free(struct tty_struct *tty);
int cfx_tty_ldisc_num(struct tty_struct *tty);
int cfx_tty_line(struct tty_struct *tty);
int cfx_register_ldisc(int num, const char *name);
int tty_unregister_ldisc(int num);
void cfx_ldisc_open_result(int num, int result);
int cfx_ldisc_opens(int num);
int cfx_ldisc_refcount(int num);
struct tty_driver *cfx_list_driver(const char *name, int major, int minor_start, unsigned int num);
void cfx_unlist_driver(struct tty_driver *d);
struct tty_driver *cfx_lookup(kdev dev, int *index);
extern int tty_ldisc_autoload;
void cfx_driver_set(struct tty_driver *d, const char *name, int name_base, int major, short type,
		    short subtype);
bool cfx_driver_has_tables(struct tty_driver *d, bool *ttys, bool *termios, bool *ports);
}


namespace {

constexpr kdev mkdev(unsigned ma, unsigned mi) { return (ma << 20) | mi; }
long err_of(const void *p)
{
	long v = (long)(intptr_t)p;
	return v >= -4095 && v < 0 ? v : 0;
}

constexpr unsigned long UNNUMBERED = 0x80, DEVPTS_MEM = 0x10, DYNAMIC_ALLOC = 0x40;

class TtyCore : public ::testing::Test {
protected:
	static void SetUpTestSuite() { chrdev_init(); }
};

TEST_F(TtyCore, AllocationRejectsNoLinesAndNumberedUnnumberedNodes)
{
	long live = host_kmalloc_live();
	EXPECT_EQ(err_of(__tty_alloc_driver(0, nullptr, 0)), -EINVAL);
	EXPECT_EQ(err_of(__tty_alloc_driver(2, nullptr, UNNUMBERED)), -EINVAL);

	struct tty_driver *one = __tty_alloc_driver(1, nullptr, UNNUMBERED);
	ASSERT_EQ(err_of(one), 0);
	char name[64];
	cfx_driver_set(one, "console", 0, 0, 0, 0);
	EXPECT_EQ(tty_line_name(one, 0, name), 7);
	EXPECT_STREQ(name, "console");
	tty_driver_kref_put(one);

	struct tty_driver *pts = __tty_alloc_driver(8, nullptr, DEVPTS_MEM | DYNAMIC_ALLOC);
	ASSERT_EQ(err_of(pts), 0);
	bool ttys, termios, ports;
	cfx_driver_has_tables(pts, &ttys, &termios, &ports);
	EXPECT_FALSE(ttys);
	EXPECT_FALSE(termios);
	EXPECT_FALSE(ports);
	tty_driver_kref_put(pts);
	EXPECT_EQ(host_kmalloc_live(), live);
}

TEST_F(TtyCore, RegistrationNamesEveryLineAndPtyNodesUseTheLetterForm)
{
	struct {
		short type, subtype;
		const char *name;
		int base;
		unsigned index;
		const char *node;
	} cases[] = {
		{3, 1, "ttyS", 0, 3, "ttyS3"},
		{3, 1, "ttyAMA", 1, 0, "ttyAMA1"},
		{4, 1, "pty", 0, 0, "ptyp0"},
		{4, 1, "pty", 0, 0x1f, "ptyqf"},
		{4, 2, "ttyp", 0, 0x1f, "ttyqf"},
		{4, 1, "pty", 0x10, 0xef, "ptyef"},
	};
	for (auto &c : cases) {
		struct tty_driver *d = __tty_alloc_driver(0x100, nullptr, 0);
		ASSERT_EQ(err_of(d), 0);
		cfx_driver_set(d, c.name, c.base, 200, c.type, c.subtype);
		ASSERT_EQ(tty_register_driver(d), 0) << c.node;
		EXPECT_STREQ(cfx_node_name(mkdev(200, c.index)), c.node);
		EXPECT_EQ(cfx_nodes(), 0x100);
		tty_unregister_driver(d);
		tty_driver_kref_put(d); // destruction removes the nodes
		EXPECT_EQ(cfx_nodes(), 0);
	}
}

TEST_F(TtyCore, FailedDeviceRegistrationUnwindsLinesListAndRegion)
{
	long live = host_kmalloc_live();
	struct tty_driver *d = __tty_alloc_driver(4, nullptr, 0);
	cfx_driver_set(d, "ttyX", 0, 201, 3, 1);
	cfx_fail_device_add(2); // the third line fails
	EXPECT_EQ(tty_register_driver(d), -ENOMEM);
	cfx_fail_device_add(-1);
	EXPECT_EQ(cfx_nodes(), 0);
	int index;
	EXPECT_EQ(err_of(cfx_lookup(mkdev(201, 0), &index)), -ENODEV);
	EXPECT_EQ(register_chrdev_region(mkdev(201, 0), 4, "again"), 0); // the region was released
	unregister_chrdev_region(mkdev(201, 0), 4);
	tty_driver_kref_put(d);
	EXPECT_EQ(host_kmalloc_live(), live);
}

TEST_F(TtyCore, LookupFindsTheNewestDriverOfOverlappingRanges)
{
	struct tty_driver *older = cfx_list_driver("ttyA", 4, 64, 8);
	struct tty_driver *newer = cfx_list_driver("ttyB", 4, 68, 8);
	int index = -1;

	EXPECT_EQ(cfx_lookup(mkdev(4, 70), &index), newer);
	EXPECT_EQ(index, 2);
	EXPECT_EQ(cfx_lookup(mkdev(4, 65), &index), older);
	EXPECT_EQ(index, 1);
	EXPECT_EQ(err_of(cfx_lookup(mkdev(4, 76), &index)), -ENODEV);
	// 4:0 and 5:1 need a console driver, and there is none.
	EXPECT_EQ(err_of(cfx_lookup(mkdev(4, 0), &index)), -ENODEV);
	EXPECT_EQ(err_of(cfx_lookup(mkdev(5, 1), &index)), -ENODEV);
	cfx_unlist_driver(newer);
	cfx_unlist_driver(older);
}

TEST_F(TtyCore, NameToNumberNeedsADigitAnExactPrefixAndALineInRange)
{
	struct tty_driver *s = cfx_list_driver("ttyS", 4, 64, 4);
	struct {
		const char *name;
		int ret;
		kdev dev;
	} cases[] = {
		{"ttyS1", 0, mkdev(4, 65)}, {"ttyS", -EINVAL, 0},  {"", -EINVAL, 0},
		{"ttyS99", -ENODEV, 0},	   {"tty1", -ENODEV, 0}, {"ttyS3", 0, mkdev(4, 67)},
	};
	for (auto &c : cases) {
		kdev dev = 0;
		EXPECT_EQ(tty_dev_name_to_number(c.name, &dev), c.ret) << c.name;
		EXPECT_EQ(dev, c.dev) << c.name;
	}
	cfx_unlist_driver(s);
}

TEST_F(TtyCore, DynamicMajorsComeDownFrom254ThenFrom511)
{
	kdev got[21];
	for (int i = 0; i < 21; i++) {
		ASSERT_EQ(alloc_chrdev_region(&got[i], 0, 1, "dyn"), 0);
		if (i < 20)
			EXPECT_EQ(got[i] >> 20, 254u - i);
	}
	EXPECT_EQ(got[20] >> 20, 234u);
	unregister_chrdev_region(got[20], 1);

	// A fixed major sharing 234's chain (234 + 255) keeps 234 from being chosen.
	ASSERT_EQ(register_chrdev_region(mkdev(489, 0), 1, "fixed"), 0);
	kdev next;
	ASSERT_EQ(alloc_chrdev_region(&next, 0, 1, "dyn"), 0);
	EXPECT_EQ(next >> 20, 511u);
	unregister_chrdev_region(next, 1);
	unregister_chrdev_region(mkdev(489, 0), 1);
	for (int i = 0; i < 20; i++)
		unregister_chrdev_region(got[i], 1);
	EXPECT_EQ(register_chrdev_region(mkdev(512, 0), 1, "big"), -EINVAL);
}

TEST_F(TtyCore, OverlappingRegionsAreRefusedAndSplitRegionsUnwind)
{
	ASSERT_EQ(register_chrdev_region(mkdev(100, 0), 10, "a"), 0);
	EXPECT_EQ(register_chrdev_region(mkdev(100, 10), 10, "b"), 0);
	EXPECT_EQ(register_chrdev_region(mkdev(100, 5), 10, "c"), -EBUSY);
	EXPECT_EQ(register_chrdev_region(mkdev(100, 0), 30, "d"), -EBUSY);
	EXPECT_EQ(register_chrdev_region(mkdev(100, 15), 2, "e"), -EBUSY);

	// From the middle of 101 to the middle of 103; 103 is taken, so 101 and 102 are given back.
	ASSERT_EQ(register_chrdev_region(mkdev(103, 0), 4, "taken"), 0);
	EXPECT_EQ(register_chrdev_region(mkdev(101, 0xffff0), 0x100020, "span"), -EBUSY);
	EXPECT_EQ(register_chrdev_region(mkdev(101, 0xffff0), 0x10, "101"), 0);
	EXPECT_EQ(register_chrdev_region(mkdev(102, 0), 0x100000, "102"), 0);

	unregister_chrdev_region(mkdev(101, 0xffff0), 0x10);
	unregister_chrdev_region(mkdev(102, 0), 0x100000);
	unregister_chrdev_region(mkdev(103, 0), 4);
	unregister_chrdev_region(mkdev(100, 0), 10);
	unregister_chrdev_region(mkdev(100, 10), 10);
	EXPECT_EQ(register_chrdev_region(mkdev(100, 0), 30, "free"), 0);
	unregister_chrdev_region(mkdev(100, 0), 30);
}

class LdiscSwitch : public TtyCore {
protected:
	void SetUp() override
	{
		ASSERT_EQ(cfx_register_ldisc(0, "n_tty"), 0);
		ASSERT_EQ(cfx_register_ldisc(3, "three"), 0);
		ASSERT_EQ(cfx_register_ldisc(7, "seven"), 0);
		ASSERT_EQ(cfx_register_ldisc(27, "n_null"), 0);
		tty = cfx_tty_new();
		ASSERT_NE(tty, nullptr);
		ASSERT_EQ(tty_set_ldisc(tty, 3), 0);
		host_log_clear();
	}
	void TearDown() override
	{
		cfx_tty_free(tty);
		for (int n : {0, 3, 7, 27})
			EXPECT_EQ(cfx_ldisc_refcount(n), 0) << n;
	}
	struct tty_struct *tty = nullptr;
};

TEST_F(LdiscSwitch, FailingOpenRestoresTheOldDiscipline)
{
	cfx_ldisc_open_result(7, -ENODEV);
	int calls = cfx_set_ldisc_count();
	EXPECT_EQ(tty_set_ldisc(tty, 7), -ENODEV);
	EXPECT_EQ(cfx_tty_ldisc_num(tty), 3);
	EXPECT_EQ(cfx_tty_line(tty), 3);
	EXPECT_EQ(cfx_set_ldisc_count(), calls); // back on the old number: no driver call
	EXPECT_EQ(host_log().find("Falling back"), std::string::npos);
}

TEST_F(LdiscSwitch, FallsBackToNttyThenToNnull)
{
	cfx_ldisc_open_result(7, -EIO);
	cfx_ldisc_open_result(3, -EIO);
	EXPECT_EQ(tty_set_ldisc(tty, 7), -EIO);
	EXPECT_EQ(cfx_tty_ldisc_num(tty), 0);
	EXPECT_NE(host_log().find("Falling back ldisc for cfx0."), std::string::npos);

	ASSERT_EQ(tty_set_ldisc(tty, 3), -EIO); // 3 fails, restore of 0 succeeds
	EXPECT_EQ(cfx_tty_ldisc_num(tty), 0);

	cfx_ldisc_open_result(3, 0);
	ASSERT_EQ(tty_set_ldisc(tty, 3), 0);
	cfx_ldisc_open_result(3, -EIO);
	cfx_ldisc_open_result(0, -EIO);
	EXPECT_EQ(tty_set_ldisc(tty, 7), -EIO);
	EXPECT_EQ(cfx_tty_ldisc_num(tty), 27);
	EXPECT_EQ(cfx_tty_line(tty), 27);
	cfx_ldisc_open_result(0, 0);
}

TEST_F(LdiscSwitch, SameNumberOutOfRangeAndUnloadableDisciplines)
{
	int calls = cfx_set_ldisc_count();
	int opens = cfx_ldisc_opens(3);
	EXPECT_EQ(tty_set_ldisc(tty, 3), 0);
	EXPECT_EQ(cfx_ldisc_opens(3), opens);
	EXPECT_EQ(cfx_set_ldisc_count(), calls);

	EXPECT_EQ(tty_set_ldisc(tty, 30), -EINVAL);
	EXPECT_EQ(tty_set_ldisc(tty, -1), -EINVAL);

	// Not registered: loaded on demand, which fails here (no loader).
	EXPECT_EQ(tty_set_ldisc(tty, 12), -EINVAL);
	EXPECT_STREQ(cfx_requested_module(), "tty-ldisc-12");
	tty_ldisc_autoload = 0;
	EXPECT_EQ(tty_set_ldisc(tty, 12), -EPERM); // and without CAP_SYS_MODULE not even tried
	tty_ldisc_autoload = 1;
	EXPECT_EQ(cfx_tty_ldisc_num(tty), 3);
}

TEST_F(LdiscSwitch, InUseDisciplinesCannotBeUnregistered)
{
	EXPECT_EQ(tty_unregister_ldisc(3), -EBUSY);
	EXPECT_EQ(tty_unregister_ldisc(30), -EINVAL);
	EXPECT_EQ(tty_unregister_ldisc(7), 0);
	EXPECT_EQ(tty_set_ldisc(tty, 7), -EINVAL);
	ASSERT_EQ(cfx_register_ldisc(7, "seven"), 0);
}

} // namespace
