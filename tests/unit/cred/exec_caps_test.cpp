// The capability arithmetic of exec: the new permitted, effective and
// ambient sets and IDs for root and non-root callers, with and without
// file capabilities, set-user-ID files, no-new-privileges and a shared
// file-system context, and whether the exec counts as raising privilege.
#include <gtest/gtest.h>

#include <cerrno>

#include "cred_view.h"

namespace {

constexpr unsigned kFull0 = 0xffffffffu, kFull1 = 0x3f;
constexpr unsigned kRaw = 1u << 13, kBind = 1u << 10, kAdmin = 1u << 21;
constexpr unsigned kRev2 = 0x02000000, kEffective = 0x1;
constexpr unsigned kPerClear = 0x0740000;
constexpr unsigned kUser = 1000, kRoot = 0;
constexpr int kUnsafeShare = 1, kUnsafeNoNewPrivs = 4;

struct Row {
	const char *what;
	unsigned uid;          /* caller's real = effective ID */
	unsigned amb0;         /* caller's ambient (also permitted and inheritable) */
	unsigned bset0;        /* caller's bounding set, word 0 */
	unsigned securebits;
	cv_filecaps file;
	unsigned new_euid;     /* after the file's set-user-ID bit */
	int unsafe;
	int file_caps_on;
	/* expected */
	int ret;
	unsigned perm0, perm1, eff0, amb0_after;
	unsigned euid;
	int elevated;
	unsigned per_clear;
};

const cv_filecaps kNoCaps = {0, 0, {0, 0}, {0, 0}};
const cv_filecaps kRawEffective = {1, kRev2 | kEffective, {kRaw, 0}, {0, 0}};
const cv_filecaps kRawNotEffective = {1, kRev2, {kRaw, 0}, {0, 0}};
const cv_filecaps kAdminEffective = {1, kRev2 | kEffective, {kAdmin, 0}, {0, 0}};

const Row rows[] = {
	{"root runs a plain file", kRoot, 0, kFull0, 0, kNoCaps, kRoot, 0, 1,
	 0, kFull0, kFull1, kFull0, 0, kRoot, 0, 0},
	{"root without root privileges (no-root)", kRoot, 0, kFull0, 0x1, kNoCaps, kRoot, 0, 1,
	 0, 0, 0, 0, 0, kRoot, 0, 0},
	{"user runs a plain file", kUser, 0, kFull0, 0, kNoCaps, kUser, 0, 1,
	 0, 0, 0, 0, 0, kUser, 0, 0},
	{"user keeps ambient capabilities", kUser, kBind, kFull0, 0, kNoCaps, kUser, 0, 1,
	 0, kBind, 0, kBind, kBind, kUser, 0, 0},
	{"user runs set-user-ID root", kUser, 0, kFull0, 0, kNoCaps, kRoot, 0, 1,
	 0, kFull0, kFull1, kFull0, 0, kRoot, 1, kPerClear},
	{"set-user-ID root clears ambient", kUser, kBind, kFull0, 0, kNoCaps, kRoot, 0, 1,
	 0, kFull0, kFull1, kFull0, 0, kRoot, 1, kPerClear},
	{"bounding set limits root", kUser, 0, kFull0 & ~kAdmin, 0, kNoCaps, kRoot, 0, 1,
	 0, kFull0 & ~kAdmin, kFull1, kFull0 & ~kAdmin, 0, kRoot, 1, kPerClear},
	{"user runs a file with effective capabilities", kUser, 0, kFull0, 0, kRawEffective, kUser, 0, 1,
	 0, kRaw, 0, kRaw, 0, kUser, 1, kPerClear},
	{"user runs a file with permitted-only capabilities", kUser, 0, kFull0, 0, kRawNotEffective, kUser, 0, 1,
	 0, kRaw, 0, 0, 0, kUser, 1, kPerClear},
	{"file capabilities clear ambient", kUser, kBind, kFull0, 0, kRawNotEffective, kUser, 0, 1,
	 0, kRaw, 0, 0, 0, kUser, 1, kPerClear},
	{"effective file capability outside the bounding set", kUser, 0, kFull0 & ~kAdmin, 0, kAdminEffective,
	 kUser, 0, 1, -EPERM, 0, 0, 0, 0, kUser, 0, 0},
	{"file capabilities switched off", kUser, 0, kFull0, 0, kRawEffective, kUser, 0, 0,
	 0, 0, 0, 0, 0, kUser, 0, 0},
	{"set-user-ID root with file capabilities gives only those", kUser, 0, kFull0, 0, kRawEffective, kRoot, 0, 1,
	 0, kRaw, 0, kRaw, 0, kRoot, 1, kPerClear},
	{"no-new-privileges keeps the old IDs and sets", kUser, 0, kFull0, 0, kNoCaps, kRoot, kUnsafeNoNewPrivs, 1,
	 0, 0, 0, 0, 0, kUser, 1, kPerClear},
	{"shared fs context without CAP_SETUID", kUser, 0, kFull0, 0, kRawEffective, kRoot, kUnsafeShare, 1,
	 0, 0, 0, 0, 0, kUser, 1, kPerClear},
	{"root with no-new-privileges keeps everything it had", kRoot, 0, kFull0, 0, kRawEffective, kRoot,
	 kUnsafeNoNewPrivs, 1, 0, kFull0, kFull1, kFull0, 0, kRoot, 0, 0},
};

class ExecCaps : public ::testing::TestWithParam<Row> {
protected:
	void SetUp() override { cv_boot(); }
};

TEST_P(ExecCaps, NewCredentials)
{
	const Row &r = GetParam();
	bool root = r.uid == kRoot;
	cv_creds c = {r.uid, r.uid, r.uid, r.uid, r.uid, r.uid, r.securebits,
		      {r.amb0, 0}, {root ? kFull0 : r.amb0, root ? kFull1 : 0u},
		      {root ? kFull0 : r.amb0, root ? kFull1 : 0u}, {r.bset0, kFull1}, {r.amb0, 0}};
	cv_set_current(&c);

	cv_exec_result out;
	cv_exec(&r.file, r.new_euid, r.uid, r.unsafe, r.file_caps_on, &out);
	EXPECT_EQ(out.ret, r.ret);
	if (r.ret)
		return;
	EXPECT_EQ(out.creds.perm[0], r.perm0);
	EXPECT_EQ(out.creds.perm[1], r.perm1);
	EXPECT_EQ(out.creds.eff[0], r.eff0);
	EXPECT_EQ(out.creds.amb[0], r.amb0_after);
	EXPECT_EQ(out.creds.euid, r.euid);
	EXPECT_EQ(out.creds.suid, r.euid) << "saved ID follows the effective one";
	EXPECT_EQ(out.creds.fsuid, r.euid);
	EXPECT_EQ(out.cap_elevated, r.elevated);
	EXPECT_EQ(out.per_clear, r.per_clear);
	EXPECT_EQ(out.creds.securebits & 0x10, 0u) << "keep-caps never survives exec";
}

INSTANTIATE_TEST_SUITE_P(Table, ExecCaps, ::testing::ValuesIn(rows),
			 [](const ::testing::TestParamInfo<Row> &info) { return "row" + std::to_string(info.index); });

} // namespace
