// /proc/vmallocinfo: one line per area in address order, its marks by
// kind, and reads that start at a later record.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host.h"
#include "vm_host.h"

extern "C" {
long host_vmallocinfo(long pos, char *buf, unsigned long size);
const void *host_vm_caller(const void *addr);
void host_vm_set_phys(const void *addr, unsigned long long phys);
extern int kptr_restrict;
}
void host_kptr_context(bool in_interrupt, bool may_see);
void host_kallsyms_add(const char *name, unsigned long addr, unsigned long size, const char *module);

namespace {

class VmallocInfo : public ::testing::Test {
protected:
	void SetUp() override
	{
		host_vm_init(4);
		vm_unmap_aliases();
		host_rcu_grace_period();
		/* Addresses are shown as they are. */
		kptr_restrict = 1;
		host_kptr_context(false, true);
	}

	void TearDown() override
	{
		kptr_restrict = 0;
		host_kptr_context(false, false);
		vm_unmap_aliases();
		host_rcu_grace_period();
	}

	static std::string text(long pos = 0)
	{
		static char buf[1 << 16];
		long n = host_vmallocinfo(pos, buf, sizeof(buf));
		EXPECT_GE(n, 0) << "text overflowed";
		return n < 0 ? std::string() : std::string(buf, (size_t)n);
	}

	// The whole line that starts at addr, or "" when there is none.
	static std::string line_at(unsigned long addr)
	{
		std::string all = "\n" + text();
		char key[16];
		std::snprintf(key, sizeof(key), "\n0x%08lx-", addr);
		size_t at = all.find(key);
		if (at == std::string::npos)
			return "";
		return all.substr(at + 1, all.find('\n', at + 1) - at);
	}

	static std::string range(unsigned long start, unsigned long end)
	{
		char s[32];
		std::snprintf(s, sizeof(s), "0x%08lx-0x%08lx", start, end);
		return s;
	}

	// Names the area's caller so that its symbol appears: "name+0x4/0x8".
	static std::string name_caller(const void *addr, const char *name)
	{
		host_kallsyms_add(name, (unsigned long)host_vm_caller(addr) - 4, 8, nullptr);
		return std::string(" ") + name + "+0x4/0x8";
	}
};

TEST_F(VmallocInfo, EachKindOfAreaHasItsLine)
{
	// Pages to map again: those of a vmalloc area.
	static page *pages[40];
	char *backing = (char *)vmalloc(40 * PAGE);
	ASSERT_NE(backing, nullptr);
	for (unsigned i = 0; i < 40; i++)
		pages[i] = vmalloc_to_page(backing + i * PAGE);

	struct Row {
		const char *what;
		// Makes the area; returns its address, sets the line expected after the range.
		std::function<unsigned long(std::string &tail)> make;
		unsigned long len; // the range shown
		std::function<void(unsigned long)> undo;
	};
	const Row rows[] = {
		{"vmalloc(1)",
		 [](std::string &tail) {
			 void *p = vmalloc(1);
			 tail = "    8192" + name_caller(p, "vmi_vmalloc") + " pages=1 vmalloc\n";
			 return (unsigned long)p;
		 },
		 2 * PAGE, [](unsigned long a) { vfree((void *)a); }},
		{"vmalloc_user",
		 [](std::string &tail) {
			 void *p = vmalloc_user(2 * PAGE);
			 tail = "   12288" + name_caller(p, "vmi_user") + " pages=2 vmalloc user\n";
			 return (unsigned long)p;
		 },
		 3 * PAGE, [](unsigned long a) { vfree((void *)a); }},
		{"vmap",
		 [](std::string &tail) {
			 void *p = vmap(pages, 3, VM_AREA_MAP, PROT);
			 tail = "   16384" + name_caller(p, "vmi_vmap") + " vmap\n";
			 return (unsigned long)p;
		 },
		 4 * PAGE, [](unsigned long a) { vunmap((void *)a); }},
		{"device area",
		 [](std::string &tail) {
			 vm_struct *vm = get_vm_area(PAGE, VM_AREA_IOREMAP);
			 void *p = host_vm_struct_addr(vm);
			 host_vm_set_phys(p, 0x1c090000);
			 tail = "    8192" + name_caller(p, "vmi_ioremap") +
				" phys=0x000000001c090000 ioremap\n";
			 return (unsigned long)p;
		 },
		 2 * PAGE, [](unsigned long a) { free_vm_area(find_vm_area((void *)a)); }},
		{"page array in vmalloc space",
		 [](std::string &tail) {
			 void *p = vmalloc(1025 * PAGE);
			 tail = " 4202496" + name_caller(p, "vmi_big") + " pages=1025 vmalloc vpages\n";
			 return (unsigned long)p;
		 },
		 1026 * PAGE, [](unsigned long a) { vfree((void *)a); }},
		{"vm_map_ram beyond a block",
		 [](std::string &tail) {
			 void *p = vm_map_ram(pages, 33, -1, PROT);
			 tail = "  135168 vm_map_ram\n";
			 return (unsigned long)p;
		 },
		 33 * PAGE, [](unsigned long a) { vm_unmap_ram((void *)a, 33); }},
		{"freed, not yet purged",
		 [](std::string &tail) {
			 void *p = vmalloc(3 * PAGE);
			 vfree(p);
			 tail = "   16384 unpurged vm_area\n";
			 return (unsigned long)p;
		 },
		 4 * PAGE, nullptr},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.what);
		std::string tail;
		unsigned long a = r.make(tail);
		ASSERT_NE(a, 0u);
		EXPECT_EQ(line_at(a), range(a, a + r.len) + tail);
		if (r.undo)
			r.undo(a);
	}
	vfree(backing);
}

TEST_F(VmallocInfo, StartUpMappingShowsPhysicalAddressWithoutCaller)
{
	unsigned long s = host_vmalloc_start();
	EXPECT_EQ(line_at(s), range(s, s + (1 << 20)) + " 1048576 phys=0x0000000009000000 ioremap\n");
}

TEST_F(VmallocInfo, LinesInAddressOrderAndReadsResumeAtARecord)
{
	void *a = vmalloc(PAGE), *b = vmalloc(5 * PAGE);
	ASSERT_TRUE(a && b);
	std::string all = text();
	std::vector<std::string> lines;
	for (size_t at = 0; at < all.size();) {
		size_t nl = all.find('\n', at);
		ASSERT_NE(nl, std::string::npos) << "unterminated line";
		lines.push_back(all.substr(at, nl + 1 - at));
		at = nl + 1;
	}
	ASSERT_GE(lines.size(), 3u);
	for (size_t i = 1; i < lines.size(); i++)
		EXPECT_LT(std::stoul(lines[i - 1].substr(2, 8), nullptr, 16),
			  std::stoul(lines[i].substr(2, 8), nullptr, 16))
			<< lines[i - 1] << lines[i];

	// A read from record n shows the lines from the n-th on; past the end, nothing.
	for (size_t n : {(size_t)1, lines.size() - 1, lines.size(), lines.size() + 3}) {
		std::string want;
		for (size_t i = n; i < lines.size(); i++)
			want += lines[i];
		EXPECT_EQ(text((long)n), want) << "from record " << n;
	}
	// The area lock was released at the end of each read.
	vfree(a);
	vfree(b);
	unsigned long bb = (unsigned long)b;
	EXPECT_EQ(line_at(bb), range(bb, bb + 6 * PAGE) + "   24576 unpurged vm_area\n");
}

} // namespace
